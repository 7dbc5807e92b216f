#pragma once

#include <QObject>
#include <QTextObjectInterface>

class QTextDocument;

// Counts the layouts of a document: it adds one inline object at the end,
// which the document's layout sizes each time it lays that block out.
class LayoutProbe : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit LayoutProbe(QTextDocument &document);

    int layouts = 0;

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;
};
