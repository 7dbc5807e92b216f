#include "QuestionBriefStoreError.h"

QuestionBriefStoreError::QuestionBriefStoreError(Case errorCase, QString briefId)
    : m_case(errorCase)
    , m_briefId(std::move(briefId))
{
}

QuestionBriefStoreError QuestionBriefStoreError::corruptRow(const QString &briefId)
{
    return QuestionBriefStoreError(Case::corruptRow, briefId);
}

QString QuestionBriefStoreError::description() const
{
    return QStringLiteral("The cached question brief %1 is unreadable.").arg(m_briefId);
}
