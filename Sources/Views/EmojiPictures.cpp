#include "EmojiPictures.h"

#include "LongRuns.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPaintDevice>
#include <QPointer>
#include <QRawFont>
#include <QTextLayout>
#include <QTimer>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>

namespace {

// The first character that can start an emoji ("‼" U+203C); below it only
// "©" and "®", which show as emoji only with U+FE0F after them.
constexpr char16_t firstEmojiCharacter = 0x203C;

// Pictures kept, in KB: a 20 px emoji takes under 2 KB, so thousands fit.
constexpr int keptPictureKb = 32 * 1024;

bool hasColourGlyphs(const QRawFont &font)
{
    for (const char *table : {"CBLC", "COLR", "sbix"}) {
        if (!font.fontTable(table).isEmpty())
            return true;
    }
    return false;
}

QString colourEmojiFamily()
{
    // The desktop's own choice first (fontconfig's "emoji"), then any other.
    QStringList candidates{QFontInfo(QFont(QStringLiteral("emoji"))).family()};
    const QStringList families = QFontDatabase::families();
    for (const QString &family : families) {
        if (family.contains(QLatin1String("emoji"), Qt::CaseInsensitive))
            candidates.append(family);
    }
    for (const QString &family : std::as_const(candidates)) {
        const QRawFont raw = QRawFont::fromFont(QFont(family));
        if (raw.isValid() && raw.familyName() == family && hasColourGlyphs(raw))
            return family;
    }
    return {};
}

// The code point at `index`, and where the next one starts.
char32_t codePointAt(QStringView text, qsizetype &index)
{
    const QChar c = text.at(index++);
    if (c.isHighSurrogate() && index < text.size() && text.at(index).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(index++));
    return c.unicode();
}

char32_t firstCodePoint(QStringView text)
{
    qsizetype index = 0;
    return codePointAt(text, index);
}

bool isRecommendedEmoji(QStringView cluster)
{
    return u_stringHasBinaryProperty(reinterpret_cast<const UChar *>(cluster.utf16()), int32_t(cluster.size()),
                                     UCHAR_RGI_EMOJI);
}

bool isPictograph(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_EXTENDED_PICTOGRAPHIC)
        || u_hasBinaryProperty(UChar32(c), UCHAR_REGIONAL_INDICATOR)
        || u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION);
}

// How many pictures the emoji font draws for a cluster: one for a sequence
// it knows, else one for each pictograph in it.
int pictureCount(QStringView cluster)
{
    if (isRecommendedEmoji(cluster))
        return 1;
    int count = 0;
    for (qsizetype index = 0; index < cluster.size();) {
        if (isPictograph(codePointAt(cluster, index)))
            ++count;
    }
    return std::max(count, 1);
}

} // namespace

EmojiPictures &EmojiPictures::instance()
{
    // Lives with the application (its timer needs the event loop).
    static QPointer<EmojiPictures> pictures;
    if (!pictures) {
        pictures = new EmojiPictures;
        pictures->setParent(QCoreApplication::instance());
    }
    return *pictures;
}

EmojiPictures::EmojiPictures()
    : m_family(colourEmojiFamily())
    , m_emojiFont(QRawFont::fromFont(QFont(m_family)))
    , m_waitingTimer(new QTimer(this))
{
    m_pictures.setMaxCost(keptPictureKb);
    m_waitingTimer->setSingleShot(true);
    m_waitingTimer->setInterval(0);
    connect(m_waitingTimer, &QTimer::timeout, this, &EmojiPictures::makeWaiting);
}

bool EmojiPictures::isEmoji(QStringView cluster, const QFont &font) const
{
    if (m_family.isEmpty() || cluster.isEmpty())
        return false;
    if (std::all_of(cluster.begin(), cluster.end(), [](QChar c) { return c.unicode() < firstEmojiCharacter; }))
        return false;
    if (isRecommendedEmoji(cluster))
        return true;
    // Any other pictograph shows in colour where the text's own font lacks
    // it (Qt would take it from the emoji font, and decode it each time).
    const char32_t first = firstCodePoint(cluster);
    if (!isPictograph(first))
        return false;
    const QString key = font.key();
    auto own = m_ownFonts.constFind(key);
    if (own == m_ownFonts.constEnd())
        own = m_ownFonts.insert(key, QRawFont::fromFont(font));
    if (own->supportsCharacter(uint(first)))
        return false;
    return m_emojiFont.supportsCharacter(uint(first));
}

QList<EmojiPictures::Span> EmojiPictures::find(QStringView text, const QFont &font) const
{
    QList<Span> spans;
    if (m_family.isEmpty()
        || std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < firstEmojiCharacter; }))
        return spans;
    qsizetype position = 0;
    LongRuns::forEachCluster(text, [&](QStringView cluster) {
        if (isEmoji(cluster, font))
            spans.append({position, cluster.size()});
        position += cluster.size();
    });
    return spans;
}

qint64 EmojiPictures::sizeKey(const QFont &font)
{
    return font.pixelSize() > 0 ? -qint64(font.pixelSize()) : qRound64(font.pointSizeF() * 64);
}

const EmojiPictures::Size &EmojiPictures::sizeFor(const QFont &font) const
{
    const qint64 key = sizeKey(font);
    auto found = m_sizes.constFind(key);
    if (found != m_sizes.constEnd())
        return *found;
    Size size;
    size.font = QFont(m_family);
    size.font.setStyleStrategy(QFont::NoFontMerging);
    if (font.pixelSize() > 0)
        size.font.setPixelSize(font.pixelSize());
    else
        size.font.setPointSizeF(font.pointSizeF());
    size.raw = QRawFont::fromFont(size.font);
    const QFontMetricsF metrics(size.font);
    size.ascent = metrics.ascent();
    size.descent = metrics.descent();
    // The font's emoji all take one advance; measuring one decodes its picture once.
    size.advance = metrics.horizontalAdvance(QStringLiteral("\U0001F600"));
    return *m_sizes.insert(key, size);
}

EmojiPictures::Box EmojiPictures::box(QStringView cluster, const QFont &font) const
{
    const Size &size = sizeFor(font);
    // Laid out again at every width: how many pictures a cluster takes is looked up once.
    const QString key = cluster.toString();
    auto count = m_counts.constFind(key);
    if (count == m_counts.constEnd()) {
        if (m_counts.size() > 20000)
            m_counts.clear(); // made-up sequences by the thousand: forget them
        count = m_counts.insert(key, pictureCount(cluster));
    }
    return {size.advance * *count, size.ascent, size.descent};
}

QString EmojiPictures::pictureKey(QStringView cluster, const QFont &font, qreal ratio) const
{
    return QString::number(sizeKey(font)) + QLatin1Char('@') + QString::number(ratio) + QLatin1Char(':')
        + cluster.toString();
}

QPixmap EmojiPictures::makePicture(QStringView cluster, const QFont &font, qreal ratio)
{
    ++m_made;
    const Size &size = sizeFor(font);
    const Box room = box(cluster, font);
    QImage image(QSize(int(std::ceil(room.width * ratio)), int(std::ceil((room.ascent + room.descent) * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // One character (with or without U+FE0F) is the font's glyph for it,
    // drawn without shaping: shaping decodes the picture once more, to
    // measure it.
    qsizetype index = 0;
    const char32_t first = codePointAt(cluster, index);
    if (index == cluster.size() || (index + 1 == cluster.size() && cluster.at(index) == QChar(0xFE0F))) {
        const quint32 glyph = size.raw.glyphIndexesForString(QString::fromUcs4(&first, 1)).value(0);
        if (glyph != 0) {
            QGlyphRun run;
            run.setRawFont(size.raw);
            run.setGlyphIndexes({glyph});
            run.setPositions({QPointF(0, room.ascent)});
            painter.drawGlyphRun(QPointF(0, 0), run);
            painter.end();
            return QPixmap::fromImage(std::move(image));
        }
    }
    // A sequence (a flag, a skin tone, a family) takes the font's shaping.
    QTextLayout layout(cluster.toString(), size.font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const qreal drawn = line.isValid() ? line.naturalTextWidth() : 0;
    if (drawn > room.width + 0.5) {
        // A sequence the font draws wider than expected shrinks into its box, on its baseline.
        const qreal scale = room.width / drawn;
        painter.translate(0, room.ascent * (1 - scale));
        painter.scale(scale, scale);
    }
    if (line.isValid())
        layout.draw(&painter, QPointF(0, room.ascent - line.ascent()));
    painter.end();
    return QPixmap::fromImage(std::move(image));
}

void EmojiPictures::draw(QPainter *painter, const QPointF &baseline, QStringView cluster, const QFont &font)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1;
    const QString key = pictureKey(cluster, font, ratio);
    const qreal top = baseline.y() - sizeFor(font).ascent;
    if (const QPixmap *picture = m_pictures.object(key)) {
        painter->drawPixmap(QPointF(baseline.x(), top), *picture);
        return;
    }
    if (!m_turnCounted) {
        // The share starts again on the next turn of the event loop.
        m_turnCounted = true;
        QTimer::singleShot(0, this, [this] {
            m_madeThisTurn = 0;
            m_turnCounted = false;
        });
    }
    if (m_madeThisTurn < picturesPerTurn) {
        ++m_madeThisTurn;
        auto *picture = new QPixmap(makePicture(cluster, font, ratio));
        painter->drawPixmap(QPointF(baseline.x(), top), *picture);
        m_pictures.insert(key, picture, int(picture->width() * picture->height() * 4 / 1024 + 1));
        return;
    }
    m_waiting.insert(key, {cluster.toString(), font, ratio});
    if (!m_waitingTimer->isActive())
        m_waitingTimer->start();
}

void EmojiPictures::makeWaiting()
{
    int made = 0;
    for (auto it = m_waiting.begin(); it != m_waiting.end() && made < picturesPerTurn; ++made) {
        if (!m_pictures.contains(it.key())) {
            auto *picture = new QPixmap(makePicture(it->cluster, it->font, it->ratio));
            m_pictures.insert(it.key(), picture, int(picture->width() * picture->height() * 4 / 1024 + 1));
        }
        it = m_waiting.erase(it);
    }
    if (!m_waiting.isEmpty())
        m_waitingTimer->start();
    Q_EMIT picturesReady();
}

void EmojiPictures::clear()
{
    m_pictures.clear();
    m_waiting.clear();
}
