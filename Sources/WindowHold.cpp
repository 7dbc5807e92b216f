#include "WindowHold.h"

#include "AppModel.h"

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

void WindowHold::present(QWidget *window)
{
    if (!window)
        return;
    if (!m_model.isPanicked()) {
        bringUp(window);
        return;
    }
    // Hidden by the panic or never shown: it stays off the screen for now.
    if (!isHolding(window))
        m_held.append(window);
}

bool WindowHold::isHolding(const QWidget *window) const
{
    for (const QPointer<QWidget> &held : m_held) {
        if (held == window)
            return true;
    }
    return false;
}

void WindowHold::release()
{
    const QList<QPointer<QWidget>> held = std::exchange(m_held, {});
    for (const QPointer<QWidget> &window : held) {
        if (window)
            bringUp(window);
    }
}

void WindowHold::bringUp(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}
