#include "WindowHold.h"

#include "AppModel.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

WindowHold::WindowHold(AppModel &model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    connect(&m_model, &AppModel::isPanickedChanged, this, [this] {
        if (!m_model.isPanicked())
            release();
    });
}

WindowHold::~WindowHold()
{
    if (m_watchingCloses && qApp)
        qApp->removeEventFilter(this);
}

void WindowHold::present(QWidget *window)
{
    if (!window)
        return;
    if (!m_model.isPanicked()) {
        whenFree(window, [window = QPointer<QWidget>(window)] {
            if (window)
                bringUp(window);
        });
        return;
    }
    // Hidden by the panic or never shown: it stays off the screen for now.
    for (qsizetype i = m_waiting.size() - 1; i >= 0; --i) {
        if (m_waiting.at(i).window == window)
            m_waiting.removeAt(i);
    }
    if (!isHolding(window))
        m_held.append(window);
}

void WindowHold::whenFree(QWidget *window, std::function<void()> show)
{
    for (qsizetype i = m_waiting.size() - 1; i >= 0; --i) {
        if (!m_waiting.at(i).window || m_waiting.at(i).window == window)
            m_waiting.removeAt(i);
    }
    if (!isBlocked(window)) {
        show();
        return;
    }
    if (!m_watchingCloses) {
        qApp->installEventFilter(this);
        m_watchingCloses = true;
    }
    m_waiting.append({window, std::move(show)});
}

bool WindowHold::isHolding(const QWidget *window) const
{
    for (const QPointer<QWidget> &held : m_held) {
        if (held == window)
            return true;
    }
    for (const Waiting &waiting : m_waiting) {
        if (waiting.window == window)
            return true;
    }
    return false;
}

bool WindowHold::isBlocked(const QWidget *window)
{
    // A desktop's own dialog (the GTK file chooser) counts through the Qt
    // dialog that stands in for it.
    const QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !window)
        return modal != nullptr;
    return modal != window && !window->isAncestorOf(modal) && !modal->isAncestorOf(window);
}

bool WindowHold::eventFilter(QObject *watched, QEvent *event)
{
    // A modal window closes by hiding (or going): whatever waits is looked at once it has.
    if ((event->type() == QEvent::Hide || event->type() == QEvent::DeferredDelete) && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->isWindow() && !m_releaseQueued) {
        m_releaseQueued = true;
        QMetaObject::invokeMethod(this, &WindowHold::releaseWaiting, Qt::QueuedConnection);
    }
    return false;
}

void WindowHold::releaseWaiting()
{
    m_releaseQueued = false;
    // The panic hides the modal window too: nothing comes up before the user shows the app again.
    if (m_model.isPanicked() || QApplication::activeModalWidget())
        return;
    QList<Waiting> waiting = std::exchange(m_waiting, {});
    qApp->removeEventFilter(this);
    m_watchingCloses = false;
    for (Waiting &entry : waiting) {
        // A window gone meanwhile is not brought up; one that a window shown
        // before it made modal waits again.
        if (!entry.window)
            continue;
        whenFree(entry.window, std::move(entry.show));
    }
}

void WindowHold::release()
{
    const QList<QPointer<QWidget>> held = std::exchange(m_held, {});
    for (const QPointer<QWidget> &window : held) {
        if (window)
            present(window);
    }
    if (!m_releaseQueued && !m_waiting.isEmpty()) {
        m_releaseQueued = true;
        QMetaObject::invokeMethod(this, &WindowHold::releaseWaiting, Qt::QueuedConnection);
    }
}

void WindowHold::bringUp(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}
