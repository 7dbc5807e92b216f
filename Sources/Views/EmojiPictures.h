#pragma once

#include <QCache>
#include <QFont>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QRawFont>
#include <QString>
#include <QStringView>

class QPainter;
class QTimer;

// Colour emoji drawn from pictures made once for each emoji and size.
//
// Qt 6.4 decodes a colour emoji font's compressed picture (PNG, in FreeType)
// every time it lays out or paints that emoji, each occurrence again: a
// 12 x 8 table of check marks cost five times the same table of words, and
// 16,000 characters of family emoji took seconds. The views therefore never
// hand an emoji to Qt's text layout: they lay each one out as a box of the
// emoji's size and draw it from here, where its picture is made the first
// time and kept.
//
// Which clusters count: an emoji sequence Unicode recommends (ICU's RGI_Emoji:
// "✅", "⚠️", flags, skin tones, families), and any other pictograph that the
// text's font lacks (Qt would take it from the emoji font too). Nothing
// changes while no colour emoji font is installed.
//
// Making a picture decodes the font's picture: a paint makes at most
// `picturesPerTurn` new ones in one turn of the event loop, and the rest on
// the turns after (announced by picturesReady), so an answer of thousands
// of different emoji never holds the main thread.
class EmojiPictures : public QObject
{
    Q_OBJECT

public:
    // Where an emoji stands in a text (UTF-16 positions).
    struct Span
    {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    // The room an emoji takes in a line: its advance, and its height above
    // and below the baseline.
    struct Box
    {
        qreal width = 0;
        qreal ascent = 0;
        qreal descent = 0;
    };

    // Making a picture decodes and scales the font's picture: 40 of them
    // take about 7 ms on a busy 8-core machine (the later turns of
    // Views/AnswerResize/document/distinctEmojiFirstSight/16000, where 1,500
    // different emoji laid out at three widths and painted, 40 new pictures
    // a paint, take 94 ms; a cached answer of them takes what words do).
    static constexpr int picturesPerTurn = 40;

    static EmojiPictures &instance();

    // The installed colour emoji font's family; empty when there is none.
    const QString &family() const { return m_family; }

    // The clusters of `text` that show as colour emoji in `font`, in order.
    QList<Span> find(QStringView text, const QFont &font) const;
    // Whether one grapheme cluster shows as a colour emoji in `font`.
    bool isEmoji(QStringView cluster, const QFont &font) const;

    // The room `cluster` (an emoji) takes in a line of `font`.
    Box box(QStringView cluster, const QFont &font) const;
    // Draws `cluster` (an emoji) in `font` with its origin at `baseline`
    // (the left end of the baseline). A picture not made yet is made now
    // within this turn's share, else on a later turn (nothing is drawn).
    void draw(QPainter *painter, const QPointF &baseline, QStringView cluster, const QFont &font);

    // How many pictures have been made (each one decodes the font's picture once).
    int picturesMade() const { return m_made; }
    // Whether pictures wait for a later turn of the event loop.
    bool hasWaiting() const { return !m_waiting.isEmpty(); }
    // Forgets every picture made (to measure a first sight).
    void clear();

Q_SIGNALS:
    // Pictures that a paint could not make in its turn are ready: views that
    // show emoji repaint.
    void picturesReady();

private:
    EmojiPictures();

    struct Size
    {
        QFont font;      // the emoji font at the text's size
        QRawFont raw;    // the same, for drawing glyphs without shaping
        qreal advance = 0;
        qreal ascent = 0;
        qreal descent = 0;
    };
    const Size &sizeFor(const QFont &font) const;
    // A font's size: its pixel size, or its point size in 64ths.
    static qint64 sizeKey(const QFont &font);
    QString pictureKey(QStringView cluster, const QFont &font, qreal ratio) const;
    QPixmap makePicture(QStringView cluster, const QFont &font, qreal ratio);
    void makeWaiting();

    struct Waiting
    {
        QString cluster;
        QFont font;
        qreal ratio = 1;
    };

    QString m_family;
    QRawFont m_emojiFont;
    // The text fonts' own glyphs (without the fonts Qt falls back on), by font.
    mutable QHash<QString, QRawFont> m_ownFonts;
    mutable QHash<qint64, Size> m_sizes;
    mutable QHash<QString, int> m_counts; // pictures a cluster takes, by cluster
    QCache<QString, QPixmap> m_pictures;
    QHash<QString, Waiting> m_waiting;
    QTimer *m_waitingTimer;
    // New pictures made in this turn of the event loop.
    int m_madeThisTurn = 0;
    bool m_turnCounted = false;
    int m_made = 0;
};
