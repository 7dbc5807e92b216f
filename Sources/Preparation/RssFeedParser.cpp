#include "RssFeedParser.h"

#include "KelvrinLogger.h"
#include "MarkupAttributeLimit.h"
#include "TextTrim.h"
#include "Utf8Text.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// Whether the document is UTF-8 by XML's rules: no UTF-16 or UTF-32 form
// (their byte-order marks, or the zero bytes of "<?" in them) and no
// declaration that names another encoding.
bool isUtf8Document(const QByteArray &document)
{
    const QByteArrayView head = QByteArrayView(document).first(std::min<qsizetype>(document.size(), 4));
    if (head.startsWith("\xFE\xFF") || head.startsWith("\xFF\xFE") || head.contains('\0'))
        return false;
    QByteArrayView text(document);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    if (!text.startsWith("<?xml"))
        return true;
    // The declaration is short: a document that does not close it soon has none.
    const qsizetype end = text.first(std::min<qsizetype>(text.size(), 512)).indexOf("?>");
    if (end < 0)
        return true;
    static const QRegularExpression encoding(QStringLiteral("\\sencoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch match = encoding.match(QString::fromLatin1(text.first(end)));
    if (!match.hasMatch())
        return true;
    const QString name = match.captured(1).trimmed();
    return name.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0;
}

} // namespace

QList<RssFeedParser::Item> RssFeedParser::parse(const QByteArray &document)
{
    QList<Item> items;
    // The reader decodes the whole input before its first token, so one bad
    // byte anywhere would cost every item. Read only what decodes; the items
    // before the fault are kept, like those before any other fault.
    qsizetype readable = document.size();
    if (isUtf8Document(document))
        readable = Utf8Text::validPrefixLength(document);
    // The reader compares each attribute with every earlier one of its
    // element: an element with too many is a fault before which the items
    // are kept, the element itself never parsed.
    const qsizetype crowded =
        MarkupAttributeLimit::firstCrowdedTag(QByteArrayView(document).first(readable), MarkupAttributeLimit::Syntax::xml);
    const bool tooManyAttributes = crowded >= 0;
    if (tooManyAttributes)
        readable = crowded;
    QXmlStreamReader reader(readable < document.size() ? document.first(readable) : document);
    reader.setNamespaceProcessing(false);
    QString currentElement;
    QString currentTitle;
    bool isInItem = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            currentElement = reader.qualifiedName().toString();
            if (currentElement == QLatin1String("item")) {
                isInItem = true;
                currentTitle.clear();
            }
            break;
        case QXmlStreamReader::Characters:
            if (isInItem && currentElement == QLatin1String("title"))
                currentTitle += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (reader.qualifiedName() == QLatin1String("item")) {
                const QString title = TextTrim::whitespaceAndNewlines(currentTitle);
                if (!title.isEmpty())
                    items.append(Item{title});
                isInItem = false;
                currentTitle.clear();
            }
            currentElement.clear();
            break;
        default:
            break;
        }
    }
    const bool cutAtFault = readable < document.size()
        && (!reader.hasError() || reader.error() == QXmlStreamReader::PrematureEndOfDocumentError);
    if (cutAtFault && tooManyAttributes) {
        qCWarning(KelvrinLogger::app, "RSS parse error: An element has more than %d attributes.",
                  MarkupAttributeLimit::maxPerElement);
    } else if (cutAtFault) {
        qCWarning(KelvrinLogger::app, "RSS parse error: %s", "Encountered incorrectly encoded content.");
    } else if (reader.hasError()) {
        const QString description = reader.errorString();
        qCWarning(KelvrinLogger::app, "RSS parse error: %s",
                  qUtf8Printable(description.isEmpty() ? QStringLiteral("unknown") : description));
    }
    return items;
}
