#pragma once

#include <QObject>

#include <functional>

// Runs a function on the context's thread once the events already waiting
// there have been handled, and after any normal event posted later still
// before it runs (a queued signal, a window being shown): the call is posted
// at low priority. Start-up work that nothing on screen waits for goes this
// way, so that the first frame is not held back by it. Nothing runs when the
// context is destroyed first.
class DeferredCall : public QObject
{
    Q_OBJECT

public:
    static void afterPendingEvents(QObject *context, std::function<void()> function);

protected:
    bool event(QEvent *event) override;

private:
    DeferredCall(QObject *context, std::function<void()> function);

    std::function<void()> m_function;
};
