#include "SymbolIcons.h"
#include "SymbolLabel.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

const QColor kColor(255, 159, 10);

// Names of each kind of drawing: strokes, fills, a glyph.
const QString kNames[] = {
    QStringLiteral("xmark.circle.fill"),
    QStringLiteral("chevron.down"),
    QStringLiteral("doc.on.doc"),
    QStringLiteral("dollarsign.circle.fill"),
};

QImage imageOf(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// Icons draw when they are asked for a size; what they give must be what the
// symbol's pixmap is at that size and scale, as buttons showed it before.
TEST(SymbolIconsTest, IconsDrawnOnRequestMatchThePixmapAtEachScale)
{
    for (const QString &name : kNames) {
        for (const qreal scale : {1.0, 2.0}) {
            SCOPED_TRACE(qPrintable(name + QStringLiteral(" at %1x").arg(scale)));
            const QIcon icon = SymbolIcons::icon(name, 14, kColor);
            const QPixmap drawn = icon.pixmap(QSize(14, 14), scale);
            EXPECT_EQ(drawn.size(), QSize(14, 14) * scale);
            EXPECT_DOUBLE_EQ(drawn.devicePixelRatio(), scale);
            EXPECT_EQ(imageOf(drawn), imageOf(SymbolIcons::pixmap(name, 14, kColor, scale)));
            EXPECT_EQ(icon.actualSize(QSize(32, 32)), QSize(14, 14));
            // A smaller request gets the symbol drawn at that size, not shrunk.
            EXPECT_EQ(imageOf(icon.pixmap(QSize(10, 10), scale)), imageOf(SymbolIcons::pixmap(name, 10, kColor, scale)));
        }
    }
}

// A symbol label paints the same pixels as the pixmap a label used to hold,
// centred in whatever room the layout gives it.
TEST(SymbolIconsTest, SymbolLabelPaintsThePixmapCentred)
{
    for (const QString &name : kNames) {
        SCOPED_TRACE(qPrintable(name));
        SymbolLabel label(name, 9, kColor);
        EXPECT_EQ(label.sizeHint(), QSize(9, 9));
        EXPECT_TRUE(label.testAttribute(Qt::WA_TransparentForMouseEvents));
        label.resize(9, 15);

        QImage painted(label.size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        label.render(&painted, QPoint(), QRegion(), QWidget::RenderFlags());

        QImage expected(label.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        painter.drawPixmap(0, 3, SymbolIcons::pixmap(name, 9, kColor));
        painter.end();
        EXPECT_EQ(painted, expected);
    }
}
