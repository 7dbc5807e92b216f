#pragma once

#include "UserFacingError.h"

// The capture manager's own errors.
class AudioCaptureError : public UserFacingError
{
public:
    enum class Case {
        PermissionDenied,
        NoDisplayAvailable,
        CaptureFailure,
    };

    explicit AudioCaptureError(Case errorCase)
        : m_case(errorCase)
    {
    }

    Case errorCase() const { return m_case; }
    QString description() const override;
    std::optional<QString> recoverySuggestion() const override;

    bool operator==(const AudioCaptureError &other) const { return m_case == other.m_case; }

private:
    Case m_case;
};
