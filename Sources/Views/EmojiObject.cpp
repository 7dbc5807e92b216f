#include "EmojiObject.h"

#include "EmojiPictures.h"
#include "LongRuns.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

EmojiObject::EmojiObject(QObject *parent)
    : QObject(parent)
{
}

void EmojiObject::install(QTextDocument *document)
{
    auto *handler = new EmojiObject(document);
    document->documentLayout()->registerHandler(objectType, handler);
}

void EmojiObject::insertText(QTextCursor &cursor, const QString &text, const QTextCharFormat &format)
{
    const QTextDocument *document = cursor.document();
    const QList<EmojiPictures::Span> emoji = EmojiPictures::instance().find(text, fontOf(document, format));
    if (emoji.isEmpty()) {
        cursor.insertText(text, format);
        return;
    }
    qsizetype done = 0;
    bool words = false;
    for (const EmojiPictures::Span &span : emoji) {
        if (span.start > done) {
            const QString between = text.sliced(done, span.start - done);
            words = words || !between.trimmed().isEmpty();
            cursor.insertText(between, format);
        }
        QTextCharFormat object = format;
        object.setObjectType(objectType);
        object.setProperty(textProperty, text.sliced(span.start, span.length));
        cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
        done = span.start + span.length;
    }
    if (done < text.size()) {
        words = words || !QStringView(text).sliced(done).trimmed().isEmpty();
        cursor.insertText(text.sliced(done), format);
    }
    // A line of emoji alone takes its depth below the baseline from the text
    // around it: a zero-width space in the text's font gives it that depth
    // (a copy leaves it out, as it does the breaks of long runs).
    if (!words)
        cursor.insertText(QString(LongRuns::breakCharacter), format);
}

QString EmojiObject::writtenText(const QTextDocument *document, int from, int to)
{
    // As QTextDocument::toPlainText gives it: blocks and line breaks end in
    // "\n", a no-break space is a space.
    QString text;
    bool firstBlock = true;
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        if (!firstBlock)
            text += QLatin1Char('\n');
        firstBlock = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = std::max(fragment.position(), from);
            const int end = std::min(fragment.position() + fragment.length(), to);
            if (start >= end)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.objectType() == objectType) {
                const QString emoji = format.stringProperty(textProperty);
                for (int i = start; i < end; ++i)
                    text += emoji;
            } else {
                text += QStringView(fragment.text()).sliced(start - fragment.position(), end - start);
            }
        }
    }
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    return LongRuns::written(text);
}

QString EmojiObject::writtenText(const QTextDocument *document)
{
    return writtenText(document, 0, document->characterCount() - 1);
}

QFont EmojiObject::fontOf(const QTextDocument *document, const QTextFormat &format)
{
    return format.toCharFormat().font().resolve(document->defaultFont());
}

QSizeF EmojiObject::intrinsicSize(QTextDocument *document, int, const QTextFormat &format)
{
    const QFont font = fontOf(document, format);
    const EmojiPictures::Box box = EmojiPictures::instance().box(format.stringProperty(textProperty), font);
    // Qt 6.4 stands an inline object on the baseline, with no descent: the
    // box is as tall as the whole emoji, so a line of emoji alone leaves room
    // for the part below the baseline, which the emoji is drawn with.
    return {box.width, box.ascent + box.descent};
}

void EmojiObject::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int, const QTextFormat &format)
{
    EmojiPictures::instance().draw(painter, rect.bottomLeft(), format.stringProperty(textProperty),
                                   fontOf(document, format));
}
