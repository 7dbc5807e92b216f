#pragma once

#include <QList>
#include <QString>

#include <compare>
#include <optional>

// A release number of dotted whole numbers ("1.10", "2.0.3"), compared part
// by part as numbers, so 1.10 is newer than 1.9; missing parts count as 0.
class SoftwareVersion
{
public:
    // None unless the text is one to four dot-separated whole numbers
    // (an initial "v" is allowed).
    static std::optional<SoftwareVersion> parse(const QString &text);

    QString text() const { return m_text; }

    std::strong_ordering operator<=>(const SoftwareVersion &other) const;
    bool operator==(const SoftwareVersion &other) const { return (*this <=> other) == 0; }

private:
    QList<quint32> m_parts;
    QString m_text;
};
