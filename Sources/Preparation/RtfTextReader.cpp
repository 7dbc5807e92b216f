#include "RtfTextReader.h"

#include "TextCodecs.h"

#include <QList>

namespace {

// The budget is asked once per this many steps through the input.
constexpr qsizetype kStepsPerCheck = 4096;

struct GroupState
{
    bool skip = false;
    // Text deleted with tracked changes (\deleted): shown struck through
    // until the change is accepted, so it is not the document's text.
    bool deleted = false;
    int unicodeSkip = 1; // \ucN: fallback characters after each \uN
};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether what the group writes is left out of the text.
bool silent(const GroupState &group)
{
    return group.skip || group.deleted;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Destinations whose text is not part of the document's body.
bool isSkippedDestination(const QByteArray &word)
{
    static const QList<QByteArray> words = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "objdata", "header", "headerl", "headerr",
        "headerf", "footer", "footerl", "footerr", "footerf", "fldinst", "themedata", "colorschememapping",
        "datastore", "latentstyles", "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl",
        "mmathPr", "pgdsctbl", "filetbl", "revtbl", "private", "nonshppict", "shppict", "bkmkstart", "bkmkend",
    };
    return words.contains(word);
}

// What a control word writes into the text, if anything.
std::optional<QString> wordText(const QByteArray &word)
{
    if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row")
        return QStringLiteral("\n");
    if (word == "tab" || word == "cell" || word == "nestcell")
        return QStringLiteral("\t");
    if (word == "emdash")
        return QString(QChar(0x2014));
    if (word == "endash")
        return QString(QChar(0x2013));
    if (word == "bullet")
        return QString(QChar(0x2022));
    if (word == "lquote")
        return QString(QChar(0x2018));
    if (word == "rquote")
        return QString(QChar(0x2019));
    if (word == "ldblquote")
        return QString(QChar(0x201C));
    if (word == "rdblquote")
        return QString(QChar(0x201D));
    if (word == "emspace")
        return QString(QChar(0x2003));
    if (word == "enspace")
        return QString(QChar(0x2002));
    if (word == "qmspace")
        return QString(QChar(0x2005));
    return std::nullopt;
}

// Collects the text: bytes of the code page wait in `pending` so that a
// double-byte character split over two \'hh escapes decodes as one.
class TextSink
{
public:
    explicit TextSink(int codePage)
        : m_codePage(codePage)
    {
    }
    void setCodePage(int codePage)
    {
        flush();
        m_codePage = codePage;
    }
    void byte(char c) { m_pending.append(c); }
    void text(const QString &s)
    {
        flush();
        m_text += s;
    }
    void unit(char16_t u)
    {
        flush();
        m_text.append(QChar(u));
    }
    // No more than the text will be: a code page takes at most four bytes
    // for a character.
    qsizetype lengthAtLeast() const { return m_text.size() + m_pending.size() / 4; }
    QString finish()
    {
        flush();
        // \uN pairs form surrogate pairs; a half on its own becomes U+FFFD.
        QString out;
        out.reserve(m_text.size());
        for (qsizetype i = 0; i < m_text.size(); ++i) {
            const QChar c = m_text.at(i);
            if (c.isHighSurrogate() && i + 1 < m_text.size() && m_text.at(i + 1).isLowSurrogate()) {
                out.append(c);
                out.append(m_text.at(++i));
            } else if (c.isSurrogate()) {
                out.append(QChar(QChar::ReplacementCharacter));
            } else if (c.unicode() != 0) {
                // A zero character (\u0, \'00) is no text.
                out.append(c);
            }
        }
        return out;
    }

private:
    void flush()
    {
        if (m_pending.isEmpty())
            return;
        m_text += TextCodecs::decodeCodePage(m_pending, m_codePage);
        m_pending.clear();
    }

    int m_codePage;
    QByteArray m_pending;
    QString m_text;
};

} // namespace

bool RtfTextReader::looksLikeRtf(const QByteArray &bytes)
{
    qsizetype i = 0;
    while (i < bytes.size() && (bytes.at(i) == ' ' || bytes.at(i) == '\t' || bytes.at(i) == '\r' || bytes.at(i) == '\n'))
        ++i;
    return bytes.mid(i, 5) == "{\\rtf";
}

std::optional<QString> RtfTextReader::read(const QByteArray &rtf)
{
    return readBounded(rtf, ReadBudget()).text;
}

RtfTextReader::Result RtfTextReader::readBounded(const QByteArray &rtf, const ReadBudget &budget)
{
    Result result;
    if (!looksLikeRtf(rtf))
        return result;

    QList<GroupState> stack;
    GroupState current;
    TextSink sink(1252);
    int fallbackToSkip = 0; // characters still to drop after a \uN
    const qsizetype n = rtf.size();
    qsizetype i = 0;

    // One character of output, or one skipped fallback character.
    const auto consumesFallback = [&fallbackToSkip]() {
        if (fallbackToSkip > 0) {
            --fallbackToSkip;
            return true;
        }
        return false;
    };

    // The whole text, or the reason reading stopped.
    const auto finish = [&sink, &budget, &result] {
        const QString text = sink.finish();
        if (text.size() > budget.maxTextChars())
            result.stop = ReadBudget::Stop::tooMuchText;
        else
            result.text = text;
        return result;
    };

    qsizetype sinceCheck = 0;
    while (i < n) {
        if (++sinceCheck == kStepsPerCheck) {
            sinceCheck = 0;
            result.stop = budget.stopReason();
            if (result.stop == ReadBudget::Stop::none && sink.lengthAtLeast() > budget.maxTextChars())
                result.stop = ReadBudget::Stop::tooMuchText;
            if (result.stop != ReadBudget::Stop::none)
                return result;
        }
        const char c = rtf.at(i);
        if (c == '{') {
            if (stack.size() >= maxNesting) {
                result.stop = ReadBudget::Stop::tooDeeplyNested;
                return result;
            }
            stack.append(current);
            fallbackToSkip = 0;
            ++i;
            continue;
        }
        if (c == '}') {
            if (stack.isEmpty())
                return result;
            current = stack.takeLast();
            fallbackToSkip = 0;
            ++i;
            if (stack.isEmpty())
                return finish(); // the document's outer group is closed
            continue;
        }
        if (c == '\r' || c == '\n' || c == '\0') {
            ++i;
            continue;
        }
        if (c != '\\') {
            if (!consumesFallback() && !silent(current))
                sink.byte(c);
            ++i;
            continue;
        }

        // A control word or symbol.
        if (i + 1 >= n)
            return result;
        const char next = rtf.at(i + 1);
        if (isLetter(next)) {
            qsizetype j = i + 1;
            while (j < n && isLetter(rtf.at(j)) && j - i <= 32)
                ++j;
            const QByteArray word = rtf.mid(i + 1, j - i - 1);
            bool hasParameter = false;
            bool negative = false;
            qint64 parameter = 0;
            if (j < n && rtf.at(j) == '-') {
                negative = true;
                ++j;
            }
            while (j < n && isDigit(rtf.at(j)) && parameter < 100000000) {
                parameter = parameter * 10 + (rtf.at(j) - '0');
                hasParameter = true;
                ++j;
            }
            if (negative)
                parameter = -parameter;
            if (j < n && rtf.at(j) == ' ')
                ++j; // the delimiting blank belongs to the control word
            i = j;

            if (word == "bin") {
                // Raw bytes follow; they are never text, whatever they contain.
                if (parameter < 0 || parameter > n - i)
                    return result;
                i += parameter;
                consumesFallback();
                continue;
            }
            if (consumesFallback())
                continue;
            if (word == "u" && hasParameter) {
                if (!silent(current)) {
                    qint64 value = parameter;
                    if (value < 0)
                        value += 65536;
                    if (value >= 0 && value <= 0xFFFF)
                        sink.unit(char16_t(value));
                }
                fallbackToSkip = current.unicodeSkip;
                continue;
            }
            if (word == "uc") {
                current.unicodeSkip = hasParameter && parameter >= 0 && parameter < 16 ? int(parameter) : 1;
                continue;
            }
            if (word == "ansicpg" && hasParameter) {
                sink.setCodePage(int(parameter));
                continue;
            }
            if (isSkippedDestination(word)) {
                current.skip = true;
                continue;
            }
            if (word == "deleted") {
                current.deleted = !hasParameter || parameter != 0;
                continue;
            }
            if (word == "plain") {
                // Back to the default character formatting, not deleted.
                current.deleted = false;
                continue;
            }
            if (!silent(current)) {
                if (const auto text = wordText(word))
                    sink.text(*text);
            }
            continue;
        }

        // Control symbols.
        i += 2;
        if (next == '\'') {
            if (i + 2 > n)
                return result;
            const int high = hexValue(rtf.at(i));
            const int low = hexValue(rtf.at(i + 1));
            i += 2;
            if (high < 0 || low < 0)
                return result;
            if (!consumesFallback() && !silent(current))
                sink.byte(char(high * 16 + low));
            continue;
        }
        if (next == '*') {
            // An ignorable destination: nothing of this group is body text.
            current.skip = true;
            continue;
        }
        if (consumesFallback() || silent(current))
            continue;
        switch (next) {
        case '\\':
        case '{':
        case '}':
            sink.byte(next);
            break;
        case '~':
            sink.unit(0x00A0);
            break;
        case '_':
            sink.unit(0x2011);
            break;
        case '\r':
        case '\n':
            sink.text(QStringLiteral("\n"));
            break;
        default:
            // \- (optional hyphen), \| and \: write nothing.
            break;
        }
    }
    // The input ended inside the document's group.
    return result;
}
