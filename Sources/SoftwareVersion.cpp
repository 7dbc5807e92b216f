#include "SoftwareVersion.h"

#include <QStringList>

#include <algorithm>

std::optional<SoftwareVersion> SoftwareVersion::parse(const QString &text)
{
    QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('v')) || trimmed.startsWith(QLatin1Char('V')))
        trimmed.remove(0, 1);
    const QStringList pieces = trimmed.split(QLatin1Char('.'));
    if (trimmed.isEmpty() || pieces.size() > 4)
        return std::nullopt;
    SoftwareVersion version;
    for (const QString &piece : pieces) {
        if (piece.isEmpty() || piece.size() > 9 || !std::all_of(piece.cbegin(), piece.cend(), [](QChar c) {
                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
            }))
            return std::nullopt;
        version.m_parts.append(piece.toUInt());
    }
    version.m_text = trimmed;
    return version;
}

std::strong_ordering SoftwareVersion::operator<=>(const SoftwareVersion &other) const
{
    const qsizetype count = std::max(m_parts.size(), other.m_parts.size());
    for (qsizetype i = 0; i < count; ++i) {
        const quint32 mine = i < m_parts.size() ? m_parts[i] : 0;
        const quint32 theirs = i < other.m_parts.size() ? other.m_parts[i] : 0;
        if (mine != theirs)
            return mine <=> theirs;
    }
    return std::strong_ordering::equal;
}
