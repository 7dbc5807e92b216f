#include "WordListNumbering.h"

#include "SymbolFontText.h"

#include <QXmlStreamReader>

namespace {

const QString kWordNamespace = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString kStrictWordNamespace = QStringLiteral("http://purl.oclc.org/ooxml/wordprocessingml/main");

bool isWord(const QXmlStreamReader &reader, QLatin1String name)
{
    const QStringView ns = reader.namespaceUri();
    return reader.name() == name && (ns == kWordNamespace || ns == kStrictWordNamespace);
}

// The w:val (or another w: attribute) of the current element.
QString wordAttribute(const QXmlStreamReader &reader, QLatin1String name = QLatin1String("val"))
{
    const QXmlStreamAttributes attributes = reader.attributes();
    QStringView value = attributes.value(kWordNamespace, name);
    if (value.isNull())
        value = attributes.value(kStrictWordNamespace, name);
    return value.toString();
}

std::optional<int> levelIndex(const QString &value)
{
    bool ok = false;
    const int level = value.toInt(&ok);
    if (!ok || level < 0 || level >= WordListNumbering::levelCount)
        return std::nullopt;
    return level;
}

QString roman(int value)
{
    if (value <= 0 || value >= 4000)
        return QString::number(value);
    static const std::pair<int, const char *> numerals[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"},
                                                            {100, "C"},  {90, "XC"},  {50, "L"},  {40, "XL"},
                                                            {10, "X"},   {9, "IX"},   {5, "V"},   {4, "IV"},
                                                            {1, "I"}};
    QString text;
    for (const auto &[step, numeral] : numerals) {
        while (value >= step) {
            text += QLatin1String(numeral);
            value -= step;
        }
    }
    return text;
}

QString ordinalSuffix(int value)
{
    const int lastTwo = value % 100;
    if (lastTwo >= 11 && lastTwo <= 13)
        return QStringLiteral("th");
    switch (value % 10) {
    case 1:
        return QStringLiteral("st");
    case 2:
        return QStringLiteral("nd");
    case 3:
        return QStringLiteral("rd");
    default:
        return QStringLiteral("th");
    }
}

} // namespace

QString WordListNumbering::formatted(int value, const QString &format)
{
    if (format == QLatin1String("none") || format == QLatin1String("bullet"))
        return QString();
    if (format == QLatin1String("decimalZero"))
        return value >= 0 && value < 10 ? QStringLiteral("0%1").arg(value) : QString::number(value);
    if (format == QLatin1String("upperRoman"))
        return roman(value);
    if (format == QLatin1String("lowerRoman"))
        return roman(value).toLower();
    if ((format == QLatin1String("upperLetter") || format == QLatin1String("lowerLetter")) && value > 0) {
        // a..z, then aa..zz, then aaa..: the letter repeated.
        const QChar letter = QChar(u'a' + (value - 1) % 26);
        const QString text = QString(1 + (value - 1) / 26, letter);
        return format == QLatin1String("upperLetter") ? text.toUpper() : text;
    }
    if (format == QLatin1String("ordinal"))
        return QString::number(value) + ordinalSuffix(value);
    return QString::number(value);
}

bool WordListNumbering::load(const QByteArray &numberingXml, const QByteArray &stylesXml)
{
    if (!numberingXml.isEmpty()) {
        QXmlStreamReader reader(numberingXml);
        QString abstractId;
        QString numId;
        // The level a w:lvlOverride of the instance names; -1 outside one.
        int level = -1;
        Level *current = nullptr;
        // Inside w:lvl/w:rPr, where the label's font is.
        bool inRunProperties = false;
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::EndElement) {
                if (isWord(reader, QLatin1String("abstractNum")))
                    abstractId.clear();
                else if (isWord(reader, QLatin1String("num")))
                    numId.clear();
                else if (isWord(reader, QLatin1String("lvl")))
                    current = nullptr;
                else if (isWord(reader, QLatin1String("lvlOverride")))
                    level = -1;
                else if (isWord(reader, QLatin1String("rPr")))
                    inRunProperties = false;
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (isWord(reader, QLatin1String("abstractNum"))) {
                abstractId = wordAttribute(reader, QLatin1String("abstractNumId"));
                m_abstracts.insert(abstractId, Levels());
            } else if (isWord(reader, QLatin1String("num"))) {
                numId = wordAttribute(reader, QLatin1String("numId"));
                m_instances.insert(numId, Instance());
            } else if (isWord(reader, QLatin1String("abstractNumId")) && !numId.isEmpty()) {
                m_instances[numId].abstractId = wordAttribute(reader);
            } else if (isWord(reader, QLatin1String("lvlOverride")) && !numId.isEmpty()) {
                level = levelIndex(wordAttribute(reader, QLatin1String("ilvl"))).value_or(-1);
            } else if (isWord(reader, QLatin1String("startOverride")) && !numId.isEmpty() && level >= 0) {
                m_instances[numId].startOverride[level] = wordAttribute(reader).toInt();
            } else if (isWord(reader, QLatin1String("lvl"))) {
                const std::optional<int> index = levelIndex(wordAttribute(reader, QLatin1String("ilvl")));
                current = nullptr;
                if (index && !abstractId.isEmpty()) {
                    current = &m_abstracts[abstractId][*index];
                } else if (index && !numId.isEmpty() && level == *index) {
                    // A level the instance redefines.
                    m_instances[numId].levelOverride[*index] = Level();
                    current = &*m_instances[numId].levelOverride[*index];
                }
            } else if (current) {
                if (isWord(reader, QLatin1String("start"))) {
                    current->start = wordAttribute(reader).toInt();
                } else if (isWord(reader, QLatin1String("numFmt"))) {
                    current->format = wordAttribute(reader);
                } else if (isWord(reader, QLatin1String("lvlText"))) {
                    current->text = wordAttribute(reader);
                } else if (isWord(reader, QLatin1String("suff"))) {
                    const QString suffix = wordAttribute(reader);
                    current->suffix = suffix == QLatin1String("space")  ? QStringLiteral(" ")
                        : suffix == QLatin1String("nothing")           ? QString()
                                                                         : QStringLiteral("\t");
                } else if (isWord(reader, QLatin1String("lvlRestart"))) {
                    current->restarts = wordAttribute(reader) != QLatin1String("0");
                } else if (isWord(reader, QLatin1String("isLgl"))) {
                    const QString value = wordAttribute(reader);
                    current->legal = value.isEmpty() || value == QLatin1String("1") || value == QLatin1String("true")
                        || value == QLatin1String("on");
                } else if (isWord(reader, QLatin1String("rPr"))) {
                    inRunProperties = true;
                } else if (inRunProperties && isWord(reader, QLatin1String("rFonts"))) {
                    current->font = wordAttribute(reader, QLatin1String("ascii"));
                    if (current->font.isEmpty())
                        current->font = wordAttribute(reader, QLatin1String("hAnsi"));
                }
            }
        }
        if (reader.hasError())
            return false;
    }
    if (!stylesXml.isEmpty()) {
        QXmlStreamReader reader(stylesXml);
        QString styleId;
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::EndElement && isWord(reader, QLatin1String("style")))
                styleId.clear();
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (isWord(reader, QLatin1String("style"))) {
                styleId = wordAttribute(reader, QLatin1String("styleId"));
                m_styles.insert(styleId, Style());
            } else if (styleId.isEmpty()) {
                continue;
            } else if (isWord(reader, QLatin1String("basedOn"))) {
                m_styles[styleId].basedOn = wordAttribute(reader);
            } else if (isWord(reader, QLatin1String("numId"))) {
                m_styles[styleId].numId = wordAttribute(reader);
            } else if (isWord(reader, QLatin1String("ilvl"))) {
                m_styles[styleId].level = levelIndex(wordAttribute(reader));
            }
        }
        if (reader.hasError())
            return false;
    }
    return true;
}

WordListNumbering::Membership WordListNumbering::styleMembership(const QString &styleId) const
{
    Membership membership;
    QString id = styleId;
    // A style takes what it does not set from the style it is based on; a
    // loop of styles ends here.
    for (int depth = 0; depth < 32 && !id.isEmpty(); ++depth) {
        const auto style = m_styles.constFind(id);
        if (style == m_styles.cend())
            break;
        if (membership.numId.isEmpty())
            membership.numId = style->numId;
        if (!membership.level)
            membership.level = style->level;
        id = style->basedOn;
    }
    return membership;
}

const WordListNumbering::Level *WordListNumbering::levelOf(const QString &numId, int level) const
{
    const auto instance = m_instances.constFind(numId);
    if (instance == m_instances.cend())
        return nullptr;
    if (instance->levelOverride[level])
        return &*instance->levelOverride[level];
    const auto abstract = m_abstracts.constFind(instance->abstractId);
    return abstract == m_abstracts.cend() ? nullptr : &(*abstract)[level];
}

int WordListNumbering::startOf(const QString &numId, int level) const
{
    const auto instance = m_instances.constFind(numId);
    if (instance != m_instances.cend() && instance->startOverride[level])
        return *instance->startOverride[level];
    const Level *definition = levelOf(numId, level);
    return definition ? definition->start : 1;
}

QString WordListNumbering::romanNumeral(int value)
{
    return roman(value);
}

QString WordListNumbering::nextLabel(const QString &numId, int level)
{
    if (level < 0 || level >= levelCount || numId.isEmpty() || numId == QLatin1String("0"))
        return QString();
    const Level *definition = levelOf(numId, level);
    if (!definition)
        return QString();
    // Instances of one list that change nothing continue its count; one that
    // restarts or redefines a level counts on its own.
    const Instance &instance = m_instances[numId];
    bool ownCount = false;
    for (int i = 0; i < levelCount; ++i)
        ownCount = ownCount || instance.startOverride[i] || instance.levelOverride[i];
    Counters &counters = m_counters[ownCount ? QStringLiteral("num:") + numId : QStringLiteral("abstract:") + instance.abstractId];
    counters.values[level] = counters.values[level] ? *counters.values[level] + 1 : startOf(numId, level);
    for (int deeper = level + 1; deeper < levelCount; ++deeper) {
        const Level *below = levelOf(numId, deeper);
        if (!below || below->restarts)
            counters.values[deeper].reset();
    }
    QString label;
    const QString &text = definition->text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1) >= QLatin1Char('1')
            && text.at(i + 1) <= QLatin1Char('9')) {
            const int referenced = text.at(i + 1).unicode() - u'1';
            const Level *shown = levelOf(numId, referenced);
            const int value = counters.values[referenced].value_or(startOf(numId, referenced));
            const QString format = shown ? shown->format : QStringLiteral("decimal");
            // Legal numbering shows every level's number in decimal.
            label += formatted(value, definition->legal ? QStringLiteral("decimal") : format);
            ++i;
            continue;
        }
        label += SymbolFontText::character(definition->font, c.unicode());
    }
    // A bullet drawn in a symbol font that is not known here still shows as a bullet.
    if (label.isEmpty() && definition->format == QLatin1String("bullet") && !text.isEmpty())
        label = QStringLiteral("•");
    if (label.isEmpty())
        return QString();
    return label + definition->suffix;
}
