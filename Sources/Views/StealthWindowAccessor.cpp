#include "StealthWindowAccessor.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

namespace {

StealthWindowAccessor::Excluder &excluder()
{
    static StealthWindowAccessor::Excluder instance;
    return instance;
}

} // namespace

StealthWindowAccessor::StealthWindowAccessor(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stealthWindowAccessor"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    applyStealth();
}

StealthWindowAccessor::~StealthWindowAccessor()
{
    QObject::disconnect(m_focusConnection);
}

void StealthWindowAccessor::setExcluder(Excluder newExcluder)
{
    excluder() = std::move(newExcluder);
}

bool StealthWindowAccessor::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::WinIdChange:
        applyStealth();
        break;
    default:
        break;
    }
    return handled;
}

bool StealthWindowAccessor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange))
        applyStealth();
    return QWidget::eventFilter(watched, event);
}

void StealthWindowAccessor::applyStealth()
{
    QWidget *current = parentWidget() ? window() : nullptr;
    if (current != m_window) {
        QObject::disconnect(m_focusConnection);
        m_excludedDialogs.clear();
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = current;
        if (current)
            current->installEventFilter(this);
        m_handedOver = false;
        if (current)
            m_focusConnection = connect(qApp, &QGuiApplication::focusWindowChanged, this,
                                        &StealthWindowAccessor::focusWindowChanged);
    }
    // Handed over once it has a native window, which it gets when first shown.
    if (current && !m_handedOver && current->windowHandle()) {
        m_handedOver = true;
        if (excluder())
            excluder()(current);
    }
}

void StealthWindowAccessor::focusWindowChanged(QWindow *focused)
{
    if (!focused || !m_window)
        return;
    // A dialog of our window: a top-level widget whose parent is that window.
    for (QWidget *candidate : QApplication::topLevelWidgets()) {
        if (candidate->windowHandle() != focused || candidate == m_window)
            continue;
        if (candidate->parentWidget() && candidate->parentWidget()->window() == m_window
            && !m_excludedDialogs.contains(candidate)) {
            m_excludedDialogs.append(candidate);
            if (excluder())
                excluder()(candidate);
        }
    }
}
