#include "EmailBodyExtractor.h"

#include "TextTrim.h"

namespace {

const QStringList &headerPrefixes()
{
    static const QStringList prefixes = {
        QStringLiteral("from:"),         QStringLiteral("to:"),           QStringLiteral("cc:"),
        QStringLiteral("bcc:"),          QStringLiteral("subject:"),      QStringLiteral("date:"),
        QStringLiteral("sent:"),         QStringLiteral("reply-to:"),     QStringLiteral("content-type:"),
        QStringLiteral("mime-version:"), QStringLiteral("x-"),
    };
    return prefixes;
}

const QStringList &signatureMarkers()
{
    static const QStringList markers = {
        QStringLiteral("--"),          QStringLiteral("___"),        QStringLiteral("sent from my"),
        QStringLiteral("get outlook"), QStringLiteral("this email"), QStringLiteral("confidential"),
        QStringLiteral("disclaimer"),
    };
    return markers;
}

bool startsWithAny(const QString &text, const QStringList &prefixes)
{
    for (const QString &prefix : prefixes) {
        if (text.startsWith(prefix))
            return true;
    }
    return false;
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

QString EmailBodyExtractor::emptyClipboardMessage()
{
    return QStringLiteral("Clipboard is empty. Copy an email body first.");
}

QString EmailBodyExtractor::noContentMessage()
{
    return QStringLiteral("No job description content found in the pasted email.");
}

QStringList EmailBodyExtractor::splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isLineBreak(c))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    lines.append(text.mid(start));
    return lines;
}

EmailBodyExtractor::Result EmailBodyExtractor::extract(const std::optional<QString> &clipboard)
{
    Result result;
    if (!clipboard || clipboard->isEmpty()) {
        result.error = emptyClipboardMessage();
        return result;
    }
    const QStringList lines = splitLines(*clipboard);

    qsizetype bodyStart = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = TextTrim::spacesAndTabs(lines.at(i));
        if (i > 0 && trimmed.isEmpty()) {
            bodyStart = i + 1;
            break;
        }
        if (startsWithAny(trimmed.toLower(), headerPrefixes())) {
            // Every line a header: the body starts at the first line after all.
            if (i == lines.size() - 1)
                bodyStart = 0;
            continue;
        }
        bodyStart = i;
        break;
    }
    if (bodyStart >= lines.size()) {
        result.error = noContentMessage();
        return result;
    }

    QStringList body = lines.mid(bodyStart);
    const qsizetype half = body.size() / 2;
    for (qsizetype position = half + 1; position < body.size(); ++position) {
        if (startsWithAny(TextTrim::spacesAndTabs(body.at(position)).toLower(), signatureMarkers())) {
            body = body.mid(0, position);
            break;
        }
    }
    const QString cleaned = TextTrim::whitespaceAndNewlines(body.join(QLatin1Char('\n')));
    if (cleaned.isEmpty()) {
        result.error = noContentMessage();
        return result;
    }
    result.body = cleaned;
    return result;
}
