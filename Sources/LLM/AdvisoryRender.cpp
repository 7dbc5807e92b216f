#include "AdvisoryRender.h"

#include "TextLines.h"
#include "TextMetrics.h"
#include "TextTrim.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr qsizetype kHeadlineLimit = 200;
constexpr int kMaximumBullets = 3;

const QRegularExpression &sentenceEnd()
{
    static const QRegularExpression expression(QStringLiteral("[.!?]\\s"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

const QRegularExpression &headingMarks()
{
    static const QRegularExpression expression(QStringLiteral("^#+\\s*"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// The line as a headline: trimmed, without its leading heading marks and any
// bold markers. Bold markers around nothing leave blanks: a blank headline is none.
QString headlineOf(const QString &line)
{
    QString headline = TextTrim::spacesAndTabs(line);
    headline.remove(headingMarks());
    headline.remove(QStringLiteral("**"));
    return TextTrim::spacesAndTabs(headline);
}

bool startsWithBulletMarker(const QString &line)
{
    return line.startsWith(u"- ") || line.startsWith(u"* ") || line.startsWith(QStringLiteral("\u2022 "));
}

} // namespace

AdvisoryRender AdvisoryRender::parse(const QString &text)
{
    AdvisoryRender render;
    const QString trimmed = TextTrim::whitespaceAndNewlines(text);
    if (trimmed.isEmpty())
        return render;

    const QStringList lines = TextLines::split(trimmed);
    // A first line of marks alone ("**", "#") leaves no headline: the next
    // line that leaves one is the headline, and the lines before it go.
    qsizetype headlineLine = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString headline = headlineOf(lines[i]);
        if (!headline.isEmpty()) {
            render.headline = headline;
            headlineLine = i;
            break;
        }
    }

    QStringList detailLines;
    for (qsizetype i = headlineLine + 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const QString test = TextTrim::spacesAndTabs(line);
        if (startsWithBulletMarker(test) && render.bullets.size() < kMaximumBullets && detailLines.isEmpty()) {
            render.bullets.append(TextTrim::spacesAndTabs(test.mid(2)));
        } else if (!test.isEmpty() || !detailLines.isEmpty()) {
            detailLines.append(line);
        }
    }
    render.detail = TextTrim::whitespaceAndNewlines(detailLines.join(u'\n'));
    return render;
}

AdvisoryRender AdvisoryRender::spillingLongHeadline() const
{
    if (!bullets.isEmpty() || !detail.isEmpty())
        return *this;
    // UTF-16 offset just after the first 200 characters; headline.size() when shorter.
    const qsizetype limitOffset = TextMetrics::positionAfter(headline, kHeadlineLimit);
    if (limitOffset >= headline.size())
        return *this;

    qsizetype cut = -1;
    const QRegularExpressionMatch match = sentenceEnd().match(headline);
    if (match.hasMatch() && match.capturedStart() < limitOffset)
        cut = match.capturedStart() + 1;
    if (cut < 0) {
        for (qsizetype i = limitOffset - 1; i >= 0; --i) {
            if (headline[i].isSpace()) {
                cut = i;
                break;
            }
        }
    }
    if (cut < 0)
        cut = limitOffset;

    const QString head = TextTrim::spacesAndTabs(headline.left(cut));
    const QString rest = TextTrim::spacesAndTabs(headline.mid(cut));
    if (head.isEmpty() || rest.isEmpty())
        return *this;
    AdvisoryRender result;
    result.headline = head;
    result.detail = rest;
    return result;
}

std::optional<QString> AdvisoryRender::settledHeadlinePrefix(const QString &text)
{
    qsizetype begin = 0;
    for (;;) {
        while (begin < text.size() && text[begin].isSpace())
            ++begin;
        if (begin == text.size())
            return std::nullopt;
        // Lines end where parse() ends them; each line is read once.
        qsizetype lineEnd = begin;
        while (lineEnd < text.size() && !TextLines::isLineBreak(text[lineEnd]))
            ++lineEnd;
        const bool lineEnded = lineEnd < text.size();
        const qsizetype lineLength = lineEnd - begin;
        // A sentence may end at the line's break, which counts as its space.
        const QString line = text.mid(begin, lineEnded ? lineLength + 1 : lineLength);
        const QRegularExpressionMatch match = sentenceEnd().match(line);
        qsizetype end = -1;
        if (match.hasMatch())
            end = std::min(match.capturedEnd(), lineLength);
        else if (lineEnded)
            end = lineLength;
        else
            return std::nullopt;
        const QString headline = parse(line.left(end)).headline;
        if (!headline.isEmpty())
            return headline;
        // A finished line of marks alone: the headline comes from a later
        // line, as parse() takes it.
        if (end != lineLength)
            return std::nullopt;
        begin = lineEnd + 1;
    }
}

namespace {

bool isGlanceableMode(std::optional<AdvisoryMode> mode)
{
    return !mode || *mode == AdvisoryMode::whatShouldISay;
}

const QString &codeFence()
{
    static const QString fence = QStringLiteral("```");
    return fence;
}

} // namespace

bool AdvisoryRender::isDocument(const QString &text, std::optional<AdvisoryMode> mode)
{
    if (text.isEmpty())
        return false;
    if (!isGlanceableMode(mode))
        return true;
    return text.contains(codeFence());
}

QString AdvisoryRender::copyText(const QString &raw, std::optional<AdvisoryMode> mode)
{
    if (!isGlanceableMode(mode) || raw.contains(codeFence()))
        return raw;
    const AdvisoryRender render = parse(raw);
    QStringList parts;
    if (!render.headline.isEmpty())
        parts.append(render.headline);
    for (const QString &bullet : render.bullets)
        parts.append(QStringLiteral("- ") + bullet);
    QString text = parts.join(u'\n');
    if (!render.detail.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + render.detail;
    return text.isEmpty() ? raw : text;
}
