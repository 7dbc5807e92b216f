#include "AppWindowHotkeys.h"

#include "HotkeyReach.h"
#include "HotkeyTable.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMetaObject>

AppWindowHotkeys::AppWindowHotkeys(const HotkeyReach &reach, std::function<void(HotkeyAction)> run, QObject *parent)
    : QObject(parent)
    , m_reach(reach)
    , m_run(std::move(run))
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

AppWindowHotkeys::~AppWindowHotkeys()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool AppWindowHotkeys::eventFilter(QObject *watched, QEvent *event)
{
    // A key press reaches its window first and is then forwarded to the focus
    // widget: looking only at the window's delivery sees it once.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (modifiers != (Qt::ControlModifier | Qt::AltModifier))
        return false;
    // The native scan code is the key's position as the server numbers it
    // (its input-event code plus 8), whatever the layout types there.
    const quint32 position = key->nativeScanCode();
    for (const HotkeyBinding &binding : HotkeyTable::bindings()) {
        if (binding.x11Keycode() != position)
            continue;
        if (m_reach.worksEverywhere(binding.action) || !m_reach.worksInApp(binding.action))
            return false;
        // A held key acts once; its repeats reach no widget as typing. The
        // action runs after the key's delivery, as a global key's does: it
        // may close the very window the key came to.
        if (!key->isAutoRepeat() && m_run) {
            QMetaObject::invokeMethod(
                this, [run = m_run, action = binding.action] { run(action); }, Qt::QueuedConnection);
        }
        return true;
    }
    return false;
}
