#include "RssFeedParser.h"

#include "KelvrinLogger.h"
#include "TextTrim.h"

#include <QXmlStreamReader>

QList<RssFeedParser::Item> RssFeedParser::parse(const QByteArray &document)
{
    QList<Item> items;
    QXmlStreamReader reader(document);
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
    if (reader.hasError()) {
        const QString description = reader.errorString();
        qCWarning(KelvrinLogger::app, "RSS parse error: %s",
                  qUtf8Printable(description.isEmpty() ? QStringLiteral("unknown") : description));
    }
    return items;
}
