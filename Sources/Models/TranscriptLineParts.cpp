#include "TranscriptLineParts.h"

#include <QRegularExpression>

TranscriptLineParts TranscriptLineParts::parse(const QString &line)
{
    // Unicode properties make \s skip any white space, not only ASCII blanks.
    static const QRegularExpression pattern(
        QStringLiteral("^\\[([^\\]]+)\\]\\s*\\[([^\\]]+)\\]\\s*(.*)$"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(line);
    if (!pattern.isValid() || !match.hasMatch() || match.lastCapturedIndex() != 3)
        return {QString(), QString(), line};
    return {match.captured(1), match.captured(2), match.captured(3)};
}
