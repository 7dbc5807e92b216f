#include "AdvisoryRender.h"

#include "TextLines.h"
#include "TextMetrics.h"
#include "TextTrim.h"

#include <QRegularExpression>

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
    QString headline = TextTrim::spacesAndTabs(lines.first());
    headline.remove(headingMarks());
    headline.remove(QStringLiteral("**"));
    // Bold markers around nothing leave blanks: a blank headline is none.
    render.headline = TextTrim::spacesAndTabs(headline);

    QStringList detailLines;
    for (qsizetype i = 1; i < lines.size(); ++i) {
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
    while (begin < text.size() && text[begin].isSpace())
        ++begin;
    if (begin == text.size())
        return std::nullopt;
    const QString rest = text.mid(begin);

    const qsizetype lineFeed = rest.indexOf(u'\n');
    const QRegularExpressionMatch match = sentenceEnd().match(rest);
    qsizetype end = -1;
    if (match.hasMatch()) {
        end = match.capturedEnd();
        if (lineFeed >= 0 && lineFeed < end)
            end = lineFeed;
    } else if (lineFeed >= 0) {
        end = lineFeed;
    } else {
        return std::nullopt;
    }
    const QString headline = parse(rest.left(end)).headline;
    if (headline.isEmpty())
        return std::nullopt;
    return headline;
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
