#include "LayoutProbe.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>

namespace {

constexpr int probeType = QTextFormat::UserObject + 7;

} // namespace

LayoutProbe::LayoutProbe(QTextDocument &document)
    : QObject()
{
    document.documentLayout()->registerHandler(probeType, this);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setObjectType(probeType);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

QSizeF LayoutProbe::intrinsicSize(QTextDocument *, int, const QTextFormat &)
{
    ++layouts;
    return {1, 1};
}

void LayoutProbe::drawObject(QPainter *, const QRectF &, QTextDocument *, int, const QTextFormat &)
{
}
