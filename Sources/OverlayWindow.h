#pragma once

#include "OverlayGeometry.h"
#include "OverlayMode.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class CaptureExclusion;
class OverlayKeyFilter;
class QPainterPath;
class QVBoxLayout;
class UserDefaults;

// The floating overlay panel: a frameless tool window above the others, on
// every desktop, not in the task bar, shown without taking the focus (it can
// still take it when clicked). Two shapes: the pill (420 x 64) and the
// resizable expanded panel (700 x 440 at first), switched keeping the centre
// of the top edge in place. The expanded frame is remembered across launches
// under "OverlayExpandedFrame"; an unplaced panel first shows centred on the
// screen under the mouse, 60 pixels above the bottom of its work area, and
// keeps that place (through collapsing, hiding and showing) until the mouse
// is on another screen when it shows. The window system moves and resizes
// it. The content is one replaceable widget.
class OverlayWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int moveSaveDelayMs = 500;
    static constexpr int resizeSaveDelayMs = 400;
    static constexpr int resizeGrip = 6;

    OverlayWindow(QWidget *content, OverlayMode initialMode, CaptureExclusion &exclusion, UserDefaults &defaults,
                  QWidget *parent = nullptr);
    ~OverlayWindow() override;

    static QString expandedFrameKey();
    static QString legacyFrameKey();

    // Replaces the content; the panel takes ownership and deletes the old one.
    void setContentWidget(QWidget *content);
    QWidget *contentWidget() const { return m_content; }

    OverlayMode mode() const { return m_mode; }
    void setMode(OverlayMode mode, bool animate);
    // Excludes the panel from capture again, places an unplaced panel, then
    // shows it on top without activating it.
    void orderFrontRegardless();
    // Hides the panel, saving a moved or resized frame whose delayed save is still pending.
    void orderOut();
    // Moves the panel to its default place on the screen under the mouse.
    void updatePosition();

    // Lets mouse events through to the windows below while on.
    void setClickThrough(bool on);
    bool isClickThrough() const { return m_clickThrough; }

    bool hasUserPlacedFrame() const { return m_hasUserPlacedFrame; }
    QSizeF expandedSize() const { return m_expandedSize; }
    bool hasPendingSave() const { return m_saveTimer.isActive(); }
    // True shortly after the panel changed its own frame: frame changes then are taken as its own.
    bool isSettlingOwnFrame() const;

    // Run for Escape and for Ctrl+C on the panel
    // (true: the key was used and goes no further).
    std::function<void()> onEscape;
    std::function<bool()> onCopyAdvisory;
    // Asked to show the app's menu at a global position (no tray icon).
    std::function<void(const QPoint &)> onContextMenu;

    static QList<OverlayGeometry::Screen> currentScreens(int *primaryIndex = nullptr);

protected:
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<QRectF> visibleFrameNear(const QRectF &rect) const;
    bool isOnScreenUnderMouse() const;
    void restoreFrame();
    void applyLimits();
    void applyFrame(const QRectF &frame);
    QRectF expandedEquivalentFrame() const;
    void persistExpandedFrame(const QRectF &frame);
    void scheduleSave(int delayMs);
    Qt::Edges edgesAt(const QPoint &pos) const;
    void prepareNativeWindow();
    void reapplyInputShape();
    QPainterPath outline(const QRectF &bounds) const;
    void updateShape();
    bool isOwnFrameChange() const;
    bool isUsersFrameChange() const;

    CaptureExclusion &m_exclusion;
    UserDefaults &m_defaults;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
    OverlayKeyFilter *m_keyFilter;

    OverlayMode m_mode;
    bool m_hasUserPlacedFrame = false;
    // An unplaced panel that has been shown at its default place.
    bool m_shownAtDefaultPlace = false;
    QSizeF m_expandedSize = OverlayGeometry::defaultExpandedSize();
    bool m_isProgrammaticMove = false;
    QRect m_lastProgrammaticFrame;
    // The window manager may answer our own frame change with a slightly
    // different frame a moment later; that answer is not the user's doing.
    QElapsedTimer m_sinceProgrammaticFrame;
    std::optional<QRectF> m_rememberedPillFrame;
    QTimer m_saveTimer;
    bool m_clickThrough = false;
    bool m_inputShapeStale = true;
    // A press on the panel's background: the window system moves or resizes
    // the panel once the pointer has travelled from there with the button held.
    std::optional<QPoint> m_pressPosition;
    Qt::Edges m_pressEdges;
    // A move or resize through the panel's own grips is under way: until the
    // pointer moves over the panel again with no button held.
    bool m_userDragging = false;
};
