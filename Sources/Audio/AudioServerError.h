#pragma once

#include "AudioBackendError.h"
#include "UserFacingError.h"

// A failure reported by the audio server itself (it cannot be reached, a device
// cannot be recorded, ...), passed on with the server's own reason.
class AudioServerError : public UserFacingError
{
public:
    explicit AudioServerError(AudioBackendError error)
        : m_error(std::move(error))
    {
    }

    const AudioBackendError &backendError() const { return m_error; }
    QString description() const override { return m_error.message; }

private:
    AudioBackendError m_error;
};
