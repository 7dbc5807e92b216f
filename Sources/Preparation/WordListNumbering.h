#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <optional>

// The labels a word processor draws before the paragraphs of a list (a
// bullet, "1.", "a)", "2.3."): Word keeps them out of the text, in the
// numbering part ("word/numbering.xml"), which paragraphs name directly or
// through their style ("word/styles.xml"). Counters run per list as the
// paragraphs come, restart below a level when that level is used again, and
// start where the list says. Labels in the old symbol fonts read as the
// characters they draw (SymbolFontText).
class WordListNumbering
{
public:
    static constexpr int levelCount = 9;

    // Reads the two parts (either may be empty); false when one is not
    // well-formed XML.
    bool load(const QByteArray &numberingXml, const QByteArray &stylesXml);

    // The label of the next paragraph of the list `numId` at `level`, with
    // what follows it (a tab, a space or nothing); empty for no list.
    QString nextLabel(const QString &numId, int level);
    // The list and level a paragraph style puts its paragraphs in.
    struct Membership
    {
        QString numId;
        std::optional<int> level;
    };
    Membership styleMembership(const QString &styleId) const;

    // "XIV" for 14; the number itself outside 1 to 3999, which Roman numerals
    // do not write.
    static QString romanNumeral(int value);

private:
    struct Level
    {
        int start = 1;
        QString format = QStringLiteral("decimal");
        QString text;
        QString suffix = QStringLiteral("\t");
        QString font;
        // Restarts after a use of any level above it; lvlRestart 0 never does.
        bool restarts = true;
        bool legal = false;
    };
    using Levels = std::array<Level, levelCount>;
    struct Instance
    {
        QString abstractId;
        std::array<std::optional<int>, levelCount> startOverride;
        std::array<std::optional<Level>, levelCount> levelOverride;
    };
    struct Counters
    {
        std::array<std::optional<int>, levelCount> values;
    };
    struct Style
    {
        QString basedOn;
        QString numId;
        std::optional<int> level;
    };

    const Level *levelOf(const QString &numId, int level) const;
    int startOf(const QString &numId, int level) const;
    static QString formatted(int value, const QString &format);

    QHash<QString, Levels> m_abstracts;
    QHash<QString, Instance> m_instances;
    QHash<QString, Counters> m_counters;
    QHash<QString, Style> m_styles;
};
