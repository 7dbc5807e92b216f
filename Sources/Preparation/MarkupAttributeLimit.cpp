#include "MarkupAttributeLimit.h"

#include <QStringDecoder>

#include <array>

namespace {

// Where a possible start tag stands after a character.
enum State : int {
    // Just after '<'.
    opened,
    elementName,
    attributeName,
    // After an attribute's name: blanks, then '=' or whatever follows.
    afterName,
    // After '=': blanks, then the value.
    beforeValue,
    doubleQuoted,
    singleQuoted,
    // HTML: a value without quotes, up to a blank or '>'.
    unquoted,
    // After an attribute or the element's name.
    between,
    // HTML: a stray character; the parser skips to the next blank or the tag's end.
    junk,
    stateCount,
    ended = -1,
};

// libxml2 reads at most this many characters of a name at once; the rest
// starts the next attribute.
constexpr qsizetype kHtmlNameCut = 100;

bool isBlank(char32_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool isAsciiLetter(char32_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

class TagCounter
{
public:
    TagCounter(MarkupAttributeLimit::Syntax syntax, int limit)
        : m_html(syntax == MarkupAttributeLimit::Syntax::html)
        , m_limit(limit)
    {
    }

    template<typename Char>
    qsizetype scan(const Char *data, qsizetype size)
    {
        clear(m_now);
        bool active = false;
        qsizetype runStart = 0;
        for (qsizetype i = 0; i < size; ++i) {
            if (!active) {
                // Nothing open: straight to the next '<'.
                while (i < size && data[i] != Char('<'))
                    ++i;
                if (i == size)
                    break;
            }
            const char32_t c = char32_t(data[i]);
            const char32_t next = i + 1 < size ? char32_t(data[i + 1]) : 0;
            if (!isNameChar(c))
                runStart = i + 1;
            const bool atCut = m_html && i > runStart && (i - runStart) % kHtmlNameCut == 0;
            clear(m_after);
            for (int state = 0; state < stateCount; ++state) {
                if (m_now[state].count < 0)
                    continue;
                int count = m_now[state].count;
                const int to = step(State(state), c, next, atCut, &count);
                if (to != ended)
                    merge(to, count, m_now[state].start);
            }
            if (c == u'<')
                merge(opened, 0, i);
            active = false;
            for (const Tag &tag : m_after) {
                if (tag.count > m_limit)
                    return tag.start;
                active = active || tag.count >= 0;
            }
            m_now = m_after;
        }
        return -1;
    }

private:
    struct Tag
    {
        int count = -1; // -1: no tag in this state
        qsizetype start = 0;
    };
    using Tags = std::array<Tag, stateCount>;

    static void clear(Tags &tags) { tags.fill(Tag()); }

    void merge(int state, int count, qsizetype start)
    {
        Tag &tag = m_after[state];
        if (count > tag.count || (count == tag.count && start < tag.start))
            tag = Tag{count, start};
    }

    bool isNameStart(char32_t c) const
    {
        if (m_html)
            return isAsciiLetter(c) || c == u'_' || c == u':' || c == u'.';
        return isNameChar(c);
    }

    bool isNameChar(char32_t c) const
    {
        if (m_html)
            return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u':' || c == u'-' || c == u'_' || c == u'.';
        // More than XML allows: a name read longer only ends where the
        // parser would have failed anyway.
        return !isBlank(c) && c != u'=' && c != u'>' && c != u'/' && c != u'"' && c != u'\'' && c != u'<';
    }

    // The state after `c` (ended when the tag ends or the parser fails);
    // `count` grows when c begins an attribute.
    int step(State state, char32_t c, char32_t next, bool atCut, int *count) const
    {
        switch (state) {
        case opened:
            // Never a comment, declaration, processing instruction or end tag.
            if (isNameStart(c) && c != u'!' && c != u'?')
                return elementName;
            return ended;
        case elementName:
        case attributeName:
            if (isNameChar(c) && !atCut)
                return state;
            if (isNameChar(c) || state == elementName)
                return betweenStep(c, next, count);
            return afterNameStep(c, next, count);
        case afterName:
            return afterNameStep(c, next, count);
        case beforeValue:
            if (isBlank(c))
                return beforeValue;
            if (c == u'"')
                return doubleQuoted;
            if (c == u'\'')
                return singleQuoted;
            if (!m_html || c == u'>')
                return ended;
            return unquoted;
        case doubleQuoted:
            return c == u'"' ? between : doubleQuoted;
        case singleQuoted:
            return c == u'\'' ? between : singleQuoted;
        case unquoted:
            if (isBlank(c))
                return between;
            return c == u'>' ? ended : unquoted;
        case between:
            return betweenStep(c, next, count);
        case junk:
            if (isBlank(c))
                return between;
            if (c == u'>' || (c == u'/' && next == u'>'))
                return ended;
            return junk;
        case stateCount:
        case ended:
            break;
        }
        return ended;
    }

    int afterNameStep(char32_t c, char32_t next, int *count) const
    {
        if (isBlank(c))
            return afterName;
        if (c == u'=')
            return beforeValue;
        // XML wants a value; HTML takes the attribute without one.
        return m_html ? betweenStep(c, next, count) : ended;
    }

    int betweenStep(char32_t c, char32_t next, int *count) const
    {
        if (isBlank(c))
            return between;
        if (c == u'>')
            return ended;
        if (c == u'/')
            return m_html && next != u'>' ? junk : ended;
        if (isNameStart(c)) {
            ++*count;
            return attributeName;
        }
        return m_html ? junk : ended;
    }

    const bool m_html;
    const int m_limit;
    Tags m_now;
    Tags m_after;
};

} // namespace

qsizetype MarkupAttributeLimit::firstCrowdedTag(QByteArrayView bytes, Syntax syntax, int limit)
{
    TagCounter counter(syntax, limit);
    const qsizetype found = counter.scan(reinterpret_cast<const uchar *>(bytes.data()), bytes.size());
    if (found >= 0 || syntax == Syntax::html || !bytes.contains('\0'))
        return found;
    // Markup in UTF-16 or UTF-32 holds zero bytes; read in the wrong form it
    // has no '<' at all, so reading every form costs no false alarm.
    for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE, QStringConverter::Utf32LE,
                                QStringConverter::Utf32BE}) {
        const QString text = QStringDecoder(encoding).decode(bytes);
        if (counter.scan(reinterpret_cast<const char16_t *>(text.constData()), text.size()) >= 0)
            return 0;
    }
    return -1;
}
