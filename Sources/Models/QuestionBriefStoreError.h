#pragma once

#include "UserFacingError.h"

#include <QString>

// A cached brief that cannot be used.
class QuestionBriefStoreError : public UserFacingError
{
public:
    enum class Case {
        // The row names a context type this app does not know.
        corruptRow,
    };

    static QuestionBriefStoreError corruptRow(const QString &briefId);

    Case errorCase() const { return m_case; }
    QString briefId() const { return m_briefId; }

    bool operator==(const QuestionBriefStoreError &other) const
    {
        return m_case == other.m_case && m_briefId == other.m_briefId;
    }

    QString description() const override;

private:
    QuestionBriefStoreError(Case errorCase, QString briefId);

    Case m_case;
    QString m_briefId;
};
