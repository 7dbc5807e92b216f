#include "OverlayWindow.h"

#include "CaptureExclusion.h"
#include "DisplaySession.h"
#include "OverlayKeyFilter.h"
#include "OverlayStyle.h"
#include "Theme.h"
#include "UserDefaults.h"
#include "WindowCurtain.h"
#include "X11WindowHints.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

OverlayWindow::OverlayWindow(QWidget *content, OverlayMode initialMode, CaptureExclusion &exclusion,
                             UserDefaults &defaults, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_exclusion(exclusion)
    , m_defaults(defaults)
    , m_layout(new QVBoxLayout(this))
    , m_keyFilter(new OverlayKeyFilter(this, this))
    , m_mode(initialMode)
{
    setObjectName(QStringLiteral("OverlayWindow"));
    setWindowTitle(QStringLiteral("Kelvrin"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11NetWmWindowTypeUtility);
    // The panel rarely has the focus (the user is in the call), and Qt shows
    // tool tips only in the active window otherwise: its buttons say what
    // they do on hover all the same.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    WindowCurtain::prepare(this);
    setMouseTracking(true);
    m_layout->setContentsMargins(resizeGrip, resizeGrip, resizeGrip, resizeGrip);
    m_layout->setSpacing(0);
    setContentWidget(content);

    m_saveTimer.setSingleShot(true);
    m_saveTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { persistExpandedFrame(expandedEquivalentFrame()); });

    m_keyFilter->onEscape = [this] {
        if (onEscape)
            onEscape();
    };
    m_keyFilter->onCopyAdvisory = [this] { return onCopyAdvisory ? onCopyAdvisory() : false; };
    qApp->installEventFilter(m_keyFilter);

    const QSizeF size = OverlayGeometry::initialSize(m_mode);
    applyFrame(QRectF(QPointF(0, 0), size));
    restoreFrame();
    applyLimits();
    if (!m_hasUserPlacedFrame)
        updatePosition();
    prepareNativeWindow();
}

OverlayWindow::~OverlayWindow()
{
    // Removed here so that no key reaches a half-destroyed panel.
    qApp->removeEventFilter(m_keyFilter);
}

QString OverlayWindow::expandedFrameKey()
{
    return QStringLiteral("OverlayExpandedFrame");
}

QString OverlayWindow::legacyFrameKey()
{
    return QStringLiteral("OverlayPanelFrame");
}

void OverlayWindow::setContentWidget(QWidget *content)
{
    if (m_content == content)
        return;
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        content->setParent(this);
        m_layout->addWidget(content);
        content->show();
    }
}

QList<OverlayGeometry::Screen> OverlayWindow::currentScreens(int *primaryIndex)
{
    QList<OverlayGeometry::Screen> screens;
    const QList<QScreen *> all = QGuiApplication::screens();
    for (QScreen *screen : all)
        screens.append({QRectF(screen->geometry()), QRectF(screen->availableGeometry())});
    if (primaryIndex) {
        const qsizetype index = all.indexOf(QGuiApplication::primaryScreen());
        *primaryIndex = index < 0 ? 0 : int(index);
    }
    return screens;
}

std::optional<QRectF> OverlayWindow::visibleFrameNear(const QRectF &rect) const
{
    int primary = 0;
    const QList<OverlayGeometry::Screen> screens = currentScreens(&primary);
    return OverlayGeometry::visibleFrameNear(rect, screens, primary);
}

bool OverlayWindow::isOnScreenUnderMouse() const
{
    const QScreen *underMouse = QGuiApplication::screenAt(QCursor::pos());
    return !underMouse || underMouse->geometry().contains(geometry().center());
}

void OverlayWindow::restoreFrame()
{
    std::optional<QRectF> restored;
    if (const auto text = m_defaults.string(expandedFrameKey()))
        restored = OverlayGeometry::fromText(*text);
    bool fromLegacy = false;
    if (!restored) {
        if (const auto text = m_defaults.string(legacyFrameKey())) {
            restored = OverlayGeometry::fromLegacyText(*text);
            fromLegacy = restored.has_value();
        }
    }
    if (!restored)
        return;
    m_hasUserPlacedFrame = true;
    m_expandedSize = OverlayGeometry::clampExpandedSize(restored->size(), visibleFrameNear(*restored));
    applyFrame(OverlayGeometry::frameFor(m_mode, *restored, m_expandedSize, visibleFrameNear(*restored)));
    if (fromLegacy)
        persistExpandedFrame(expandedEquivalentFrame());
}

void OverlayWindow::applyLimits()
{
    if (m_mode == OverlayMode::pill) {
        setMinimumSize(int(OverlayGeometry::pillWidth), int(OverlayGeometry::pillHeight));
        setMaximumSize(int(OverlayGeometry::pillWidth), int(OverlayGeometry::pillHeight));
    } else {
        setMinimumSize(int(OverlayGeometry::minExpandedWidth), int(OverlayGeometry::minExpandedHeight));
        setMaximumSize(int(OverlayGeometry::maxExpandedWidth), int(OverlayGeometry::maxExpandedHeight));
    }
}

void OverlayWindow::applyFrame(const QRectF &frame)
{
    const QRect rect = frame.toRect();
    m_isProgrammaticMove = true;
    m_lastProgrammaticFrame = rect;
    m_sinceProgrammaticFrame.start();
    // The limits of the other shape must not squeeze the new frame.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(rect);
    applyLimits();
    m_isProgrammaticMove = false;
}

void OverlayWindow::updatePosition()
{
    const QPoint mouse = QCursor::pos();
    QScreen *chosen = QGuiApplication::screenAt(mouse);
    if (!chosen)
        chosen = QGuiApplication::primaryScreen();
    if (!chosen && !QGuiApplication::screens().isEmpty())
        chosen = QGuiApplication::screens().first();
    if (!chosen)
        return;
    const QPointF origin = OverlayGeometry::defaultOrigin(QRectF(chosen->availableGeometry()), QSizeF(size()));
    applyFrame(QRectF(origin, QSizeF(size())));
}

void OverlayWindow::setMode(OverlayMode mode, bool animate)
{
    Q_UNUSED(animate) // frame changes are immediate; X11 window managers animate nothing here
    if (mode == m_mode)
        return;
    const QRectF current(geometry());
    QRectF target;
    if (mode == OverlayMode::expanded) {
        m_rememberedPillFrame = m_mode == OverlayMode::pill ? std::optional<QRectF>(current) : std::nullopt;
        target = OverlayGeometry::frameFor(OverlayMode::expanded, current, m_expandedSize, visibleFrameNear(current));
    } else {
        const QRectF anchor = m_rememberedPillFrame.value_or(current);
        m_rememberedPillFrame.reset();
        target = OverlayGeometry::pillFrame(anchor, visibleFrameNear(anchor));
    }
    m_mode = mode;
    applyFrame(target);
    // A frame of the same size brings no resize, yet the corners change.
    updateShape();
}

QRectF OverlayWindow::expandedEquivalentFrame() const
{
    const QRectF current(geometry());
    if (m_mode == OverlayMode::expanded)
        return current;
    return OverlayGeometry::frameFor(OverlayMode::expanded, current, m_expandedSize, visibleFrameNear(current));
}

void OverlayWindow::persistExpandedFrame(const QRectF &frame)
{
    m_defaults.setValue(expandedFrameKey(), OverlayGeometry::toText(frame));
}

void OverlayWindow::scheduleSave(int delayMs)
{
    m_saveTimer.start(delayMs);
}

void OverlayWindow::prepareNativeWindow()
{
    // The native window must exist before the hints can be written on it.
    winId();
    m_exclusion.exclude(windowHandle());
    X11WindowHints::applyFloatingPanelHints(windowHandle());
    if (windowHandle()) {
        windowHandle()->setFlag(Qt::WindowTransparentForInput, m_clickThrough);
        windowHandle()->removeEventFilter(this);
        windowHandle()->installEventFilter(this);
    }
}

void OverlayWindow::reapplyInputShape()
{
    // The window manager frames the window anew at every map and copies the
    // input shape to that frame only when told the shape changed after it
    // took the window: a shape set before the map leaves a frame that takes
    // the mouse. Once mapped, the shape is written again (Qt writes it only
    // when the flag changes, hence off and on).
    QWindow *window = windowHandle();
    if (!window || !m_clickThrough)
        return;
    window->setFlag(Qt::WindowTransparentForInput, false);
    window->setFlag(Qt::WindowTransparentForInput, true);
}

bool OverlayWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Unmapped by whatever hid it (the panel's own hide, a panic): the next map is framed anew.
    if (watched == windowHandle() && event->type() == QEvent::Expose) {
        if (!windowHandle()->isExposed()) {
            m_inputShapeStale = true;
        } else if (m_inputShapeStale) {
            m_inputShapeStale = false;
            reapplyInputShape();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayWindow::orderFrontRegardless()
{
    if (!isVisible())
        prepareNativeWindow();
    else
        m_exclusion.exclude(windowHandle());
    // Placed anew only on its first show or on another screen: placing it at
    // every show would move a pill that was collapsed from the default panel
    // down to the pill's own default place, and the panel with it.
    if (!m_hasUserPlacedFrame && (!m_shownAtDefaultPlace || !isOnScreenUnderMouse())) {
        updatePosition();
        m_shownAtDefaultPlace = true;
    }
    show();
    raise();
    // Follows the map request, so the window manager has taken the window when it reads these.
    X11WindowHints::requestFloatingPanelHints(windowHandle());
}

void OverlayWindow::orderOut()
{
    // A move or resize still waiting for its save is kept now: hiding (Escape,
    // the hot key, a panic) comes soon after a drag as often as not.
    if (m_saveTimer.isActive()) {
        m_saveTimer.stop();
        persistExpandedFrame(expandedEquivalentFrame());
    }
    hide();
}

void OverlayWindow::setClickThrough(bool on)
{
    m_clickThrough = on;
    // Set on the native window: changing the widget's flags would hide it.
    if (windowHandle())
        windowHandle()->setFlag(Qt::WindowTransparentForInput, on);
}

bool OverlayWindow::isSettlingOwnFrame() const
{
    constexpr qint64 windowManagerAnswerMs = 300;
    return m_sinceProgrammaticFrame.isValid() && m_sinceProgrammaticFrame.elapsed() < windowManagerAnswerMs;
}

bool OverlayWindow::isOwnFrameChange() const
{
    return m_isProgrammaticMove || geometry() == m_lastProgrammaticFrame || isSettlingOwnFrame();
}

bool OverlayWindow::isUsersFrameChange() const
{
    if (isOwnFrameChange())
        return false;
    // On Wayland itself the desktop places and sizes windows as it likes (a
    // tiling one fits the panel into a tile): only a drag of the panel's own
    // grips is known to be the user's.
    return m_userDragging || !DisplaySession::runsOnNativeWayland();
}

void OverlayWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (!isUsersFrameChange())
        return;
    m_hasUserPlacedFrame = true;
    m_rememberedPillFrame.reset();
    m_lastProgrammaticFrame = QRect();
    scheduleSave(moveSaveDelayMs);
}

void OverlayWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateShape();
    if (!isUsersFrameChange() || m_mode == OverlayMode::pill)
        return;
    m_hasUserPlacedFrame = true;
    m_lastProgrammaticFrame = QRect();
    const QRectF frame(geometry());
    m_expandedSize = OverlayGeometry::clampExpandedSize(frame.size(), visibleFrameNear(frame));
    scheduleSave(resizeSaveDelayMs);
}

Qt::Edges OverlayWindow::edgesAt(const QPoint &pos) const
{
    Qt::Edges edges;
    if (m_mode != OverlayMode::expanded)
        return edges;
    if (pos.x() < resizeGrip)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - resizeGrip)
        edges |= Qt::RightEdge;
    if (pos.y() < resizeGrip)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - resizeGrip)
        edges |= Qt::BottomEdge;
    return edges;
}

void OverlayWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !windowHandle()) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Not handed to the window system yet: a window manager that takes over a
    // move after the button is already up keeps the panel glued to the
    // pointer, so a plain click must never start one.
    m_pressPosition = event->position().toPoint();
    m_pressEdges = edgesAt(*m_pressPosition);
    event->accept();
}

void OverlayWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressPosition && (event->buttons() & Qt::LeftButton)) {
        if ((event->position().toPoint() - *m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
            m_pressPosition.reset();
            if (QWindow *handle = windowHandle())
                m_userDragging = m_pressEdges ? handle->startSystemResize(m_pressEdges) : handle->startSystemMove();
        }
        event->accept();
        return;
    }
    m_pressPosition.reset();
    if (!(event->buttons() & Qt::LeftButton))
        m_userDragging = false;
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    if ((edges & (Qt::LeftEdge | Qt::RightEdge)) && (edges & (Qt::TopEdge | Qt::BottomEdge)))
        setCursor(edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)
                      ? Qt::SizeFDiagCursor
                      : Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void OverlayWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPosition.reset();
    QWidget::mouseReleaseEvent(event);
}

void OverlayWindow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The theme's surfaces are light veils meant for a dark backdrop: the
    // panel is that backdrop (X11 without a compositor has no translucency).
    painter.fillRect(event->rect(), QColor(22, 22, 26));
    // Most repaints are small areas well inside (the level bars, a transcript
    // line): the outline is stroked only when the area reaches the margin.
    if (rect().adjusted(resizeGrip, resizeGrip, -resizeGrip, -resizeGrip).contains(event->rect()))
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Theme::dark().surfaceStrong, 1));
    painter.drawPath(outline(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
}

QPainterPath OverlayWindow::outline(const QRectF &bounds) const
{
    // Concentric with the face inside the grip margin: the pill's capsule,
    // the expanded panel's rounded rectangle.
    const qreal radius = m_mode == OverlayMode::pill ? bounds.height() / 2
                                                     : qreal(OverlayStyle::panelCornerRadius + resizeGrip);
    QPainterPath path;
    path.addRoundedRect(bounds, radius, radius);
    return path;
}

void OverlayWindow::updateShape()
{
    // An opaque window is a rectangle on screen: its shape cuts the corners
    // that would otherwise show the backdrop around the rounded face. Set on
    // the native window only: a widget mask would also cut every repaint to
    // the staircase of the corners, which the window system then receives
    // through a slow path and an extra copy of the window.
    if (QWindow *window = windowHandle())
        window->setMask(QRegion(outline(QRectF(rect())).toFillPolygon().toPolygon()));
}

void OverlayWindow::contextMenuEvent(QContextMenuEvent *event)
{
    if (onContextMenu) {
        onContextMenu(event->globalPos());
        event->accept();
        return;
    }
    QWidget::contextMenuEvent(event);
}
