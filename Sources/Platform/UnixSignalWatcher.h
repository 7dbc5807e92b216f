#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

// Turns process signals into a Qt signal on the main thread. The handler only
// writes the signal number into a pipe; everything else happens in the event
// loop, where it is safe to sync settings and close the database. Only the
// first signal is forwarded: a second one (a second Ctrl+C while a teardown
// hangs) ends the process with the signal's default action.
class UnixSignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

    bool isValid() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void signalReceived(int signalNumber);

private:
    void drain();

    QSocketNotifier *m_notifier = nullptr;
    QList<int> m_signals;
};
