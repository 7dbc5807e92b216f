#include "PortalScreenGrabber.h"

#include "PortalAvailability.h"
#include "PortalScreenshot.h"

#include <QCoroTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace {

// The windows one or more pictures in flight keep off the screen. Pictures
// that overlap share them: the windows come back when the last one is taken.
struct HiddenWindow
{
    QPointer<QWindow> window;
    bool wasActive = false;
};

struct ShotState
{
    int inFlight = 0;
    QList<HiddenWindow> hidden;
    PortalScreenGrabber::Curtain curtain;
    bool curtainDrawn = false;
};

ShotState &shotState()
{
    static ShotState state;
    return state;
}

// Takes every window of the app that shows now out of the picture. Menus and
// tooltips close for good; the curtain draws the others as nothing where it
// can, and the rest are hidden and remembered to be shown again.
void hideOwnWindows(ShotState &state)
{
    QWindow *active = QGuiApplication::focusWindow();
    bool changed = false;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        const Qt::WindowType type = window->type();
        if (window->isVisible() && (type == Qt::Popup || type == Qt::ToolTip)) {
            window->setVisible(false);
            changed = true;
        }
    }
    QList<QWindow *> drawn;
    if (state.curtain.draw) {
        drawn = state.curtain.draw();
        state.curtainDrawn = true;
        changed = changed || !drawn.isEmpty();
    }
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || drawn.contains(window))
            continue;
        window->setVisible(false);
        changed = true;
        state.hidden.append({window, window == active});
    }
    // The display server has them before the compositor's next frame.
    if (changed)
        QGuiApplication::sync();
}

void restoreOwnWindows(ShotState &state, const ScreenGrabber::KeepHiddenCheck &keepHidden)
{
    if (std::exchange(state.curtainDrawn, false) && state.curtain.lift)
        state.curtain.lift();
    const QList<HiddenWindow> hidden = std::exchange(state.hidden, {});
    constexpr char withoutActivating[] = "_q_showWithoutActivating";
    for (const HiddenWindow &entry : hidden) {
        QWindow *window = entry.window;
        // A window shown again meanwhile is where the app wants it; one the
        // app hid meanwhile (already hidden, so its hide changed nothing
        // here) stays hidden.
        if (!window || window->isVisible() || (keepHidden && keepHidden(window)))
            continue;
        // A window that did not have the focus does not take it from the
        // program the user is in.
        const QVariant old = window->property(withoutActivating);
        if (!entry.wasActive)
            window->setProperty(withoutActivating, true);
        window->setVisible(true);
        window->setProperty(withoutActivating, old);
    }
}

} // namespace

PortalScreenGrabber::PortalScreenGrabber(QDBusConnection connection, KeepHiddenCheck keepHidden,
                                         const QString &service)
    : m_connection(std::move(connection))
    , m_service(service.isEmpty() ? PortalScreenshot::serviceName() : service)
    , m_keepHidden(std::move(keepHidden))
    , m_availability(std::make_unique<PortalAvailability>(m_connection, m_service))
{
    QObject::connect(m_availability.get(), &PortalAvailability::changed, m_availability.get(),
                     [this] { notifyCaptureChanged(); });
    m_availability->refresh();
}

PortalScreenGrabber::~PortalScreenGrabber() = default;

void PortalScreenGrabber::setCurtain(Curtain curtain)
{
    shotState().curtain = std::move(curtain);
}

QString PortalScreenGrabber::notImmediateText()
{
    return QStringLiteral("On Wayland the screen is read through the desktop's screenshot portal");
}

QString PortalScreenGrabber::continuousInsightsHideText()
{
    return QStringLiteral("On Wayland, Kelvrin's windows disappear for about 1 to 1.5 seconds each time it looks at "
                          "the screen, about once a minute while listening: the desktop's screenshot portal cannot "
                          "leave them out of the picture.");
}

ScreenGrabber::Result PortalScreenGrabber::grabMainDisplay()
{
    Result result;
    result.error = notImmediateText();
    return result;
}

bool PortalScreenGrabber::canCapture() const
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || !QGuiApplication::primaryScreen())
        return false;
    m_availability->refresh();
    return m_availability->isAvailable();
}

QCoro::Task<ScreenGrabber::Result> PortalScreenGrabber::grab()
{
    Result result;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || !QGuiApplication::primaryScreen()) {
        result.noDisplay = true;
        co_return result;
    }
    ShotState &state = shotState();
    ++state.inFlight;
    hideOwnWindows(state);
    // The compositor draws a frame or two without our windows.
    if (m_settle.count() > 0)
        co_await QCoro::sleepFor(m_settle);

    // The portal object outlives this call even if the grabber goes first.
    auto shot = std::make_shared<PortalScreenshot>(m_connection, m_service);
    const PortalScreenshot::Outcome outcome = co_await shot->take(m_timeout);

    if (--state.inFlight == 0)
        restoreOwnWindows(state, m_keepHidden);

    result.ownWindowsHidden = true;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        result.screenGeometry = screen->geometry();
    result.image = outcome.image;
    result.error = outcome.error;
    co_return result;
}
