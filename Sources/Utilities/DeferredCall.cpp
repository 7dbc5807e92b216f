#include "DeferredCall.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

QEvent::Type runEventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

DeferredCall::DeferredCall(QObject *context, std::function<void()> function)
    : QObject(context)
    , m_function(std::move(function))
{
}

void DeferredCall::afterPendingEvents(QObject *context, std::function<void()> function)
{
    Q_ASSERT(context);
    // A child of the context: destroyed with it, together with the pending event.
    auto *call = new DeferredCall(context, std::move(function));
    QCoreApplication::postEvent(call, new QEvent(runEventType()), Qt::LowEventPriority);
}

bool DeferredCall::event(QEvent *event)
{
    if (event->type() != runEventType())
        return QObject::event(event);
    // Taken out first: the function may destroy the context, and this with it.
    std::function<void()> function = std::move(m_function);
    deleteLater();
    if (function)
        function();
    return true;
}
