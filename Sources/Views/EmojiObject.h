#pragma once

#include <QObject>
#include <QTextCharFormat>
#include <QTextObjectInterface>

class QTextCursor;
class QTextDocument;

// Emoji in a text document, as inline objects drawn from EmojiPictures: the
// document's layout sees a box of the emoji's size, never the emoji itself,
// and each object keeps the characters it stands for, so a copy gives them
// back as written.
class EmojiObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int objectType = QTextFormat::UserObject + 1;
    // The characters an object stands for (a string property of its format).
    static constexpr int textProperty = QTextFormat::UserProperty + 1;

    // Lets `document` lay out and draw emoji objects; once per document.
    static void install(QTextDocument *document);
    // Inserts `text` at `cursor` in `format`, each emoji as an object.
    static void insertText(QTextCursor &cursor, const QString &text, const QTextCharFormat &format);
    // The text of the document from `from` to `to` as written: each object
    // as its characters, without the zero-width spaces that break long runs.
    static QString writtenText(const QTextDocument *document, int from, int to);
    // The whole document's text as written.
    static QString writtenText(const QTextDocument *document);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

private:
    explicit EmojiObject(QObject *parent);
    static QFont fontOf(const QTextDocument *document, const QTextFormat &format);
};
