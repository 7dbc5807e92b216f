#include "FocusedWheelFilter.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

bool isValueWidget(const QObject *object)
{
    // A scroll bar is the page's own way to scroll.
    return qobject_cast<const QComboBox *>(object) || qobject_cast<const QAbstractSpinBox *>(object)
        || (qobject_cast<const QAbstractSlider *>(object) && !qobject_cast<const QScrollBar *>(object));
}

bool isInScrollingPage(const QWidget *widget)
{
    for (const QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(up))
            return true;
    }
    return false;
}

} // namespace

void FocusedWheelFilter::ensureInstalled()
{
    static QPointer<FocusedWheelFilter> installed;
    if (installed || !qApp)
        return;
    installed = new FocusedWheelFilter(qApp);
    qApp->installEventFilter(installed);
}

bool FocusedWheelFilter::passesWheelOn(const QObject *object)
{
    const auto *widget = qobject_cast<const QWidget *>(object);
    return widget && isValueWidget(widget) && isInScrollingPage(widget);
}

bool FocusedWheelFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Polish && passesWheelOn(watched)) {
        // The wheel must not give it the focus either: a pass over it would take the page's wheel.
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->focusPolicy() == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
    } else if (event->type() == QEvent::Wheel && passesWheelOn(watched) && !static_cast<QWidget *>(watched)->hasFocus()) {
        // Left unused, the wheel goes on to the widget's parents: the page scrolls.
        event->ignore();
        return true;
    }
    return false;
}
