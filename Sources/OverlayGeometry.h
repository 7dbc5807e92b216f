#pragma once

#include "OverlayMode.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

// The overlay panel's frame arithmetic, in the desktop's y-down coordinates:
// the two shapes, the size limits, keeping the centre of the top edge in
// place when the shape changes, keeping the panel on screen, the default
// place and the saved frame's text form. Pure functions, no window needed.
class OverlayGeometry
{
public:
    OverlayGeometry() = delete;

    // A screen as the panel sees it: its whole area and its work area (no panels, no docks).
    struct Screen
    {
        QRectF frame;
        QRectF available;
    };

    static constexpr double pillWidth = 420;
    static constexpr double pillHeight = 64;
    static constexpr double expandedWidth = 700;
    static constexpr double expandedHeight = 440;
    static constexpr double minExpandedWidth = 480;
    static constexpr double maxExpandedWidth = 1600;
    static constexpr double minExpandedHeight = 300;
    static constexpr double maxExpandedHeight = 1100;
    static constexpr double placementGap = 60;
    // Saved frames beyond this are not believed.
    static constexpr double coordinateLimit = 1'000'000;

    static QSizeF pillSize() { return {pillWidth, pillHeight}; }
    static QSizeF defaultExpandedSize() { return {expandedWidth, expandedHeight}; }
    static QSizeF initialSize(OverlayMode mode);

    // The work area of the screen under the centre of the top edge (one
    // pixel inside), else of the primary screen, else of the first one.
    static std::optional<QRectF> visibleFrameNear(const QRectF &rect, const QList<Screen> &screens,
                                                  int primaryIndex = 0);
    // Clamped to the expanded limits, then to the work area when there is one.
    static QSizeF clampExpandedSize(const QSizeF &size, const std::optional<QRectF> &visible);
    // Keeps the frame inside the work area (left and top win when it does not fit).
    static QRectF clampInto(const QRectF &frame, const QRectF &visible);
    // The frame of a mode hanging from the centre of the anchor's top edge.
    static QRectF frameFor(OverlayMode mode, const QRectF &anchor, const QSizeF &expandedSize,
                           const std::optional<QRectF> &visible);
    // The pill's frame for a collapse around the anchor.
    static QRectF pillFrame(const QRectF &anchor, const std::optional<QRectF> &visible);
    // The default place: centred on the work area, its bottom 60 above the work area's bottom.
    static QPointF defaultOrigin(const QRectF &visible, const QSizeF &size);

    // "{{x, y}, {width, height}}".
    static QString toText(const QRectF &rect);
    // None for text that does not parse, values that are not finite or beyond
    // one million, and sizes that are not positive.
    static std::optional<QRectF> fromText(const QString &text);
    // The legacy window-frame form "x y width height ..." (screen values after the first four ignored).
    static std::optional<QRectF> fromLegacyText(const QString &text);
};
