#pragma once

#include <QObject>

// Tells the coroutines of one transcription run (or one pending request) to
// stop. Once set it stays set.
class CancellationFlag : public QObject
{
    Q_OBJECT

public:
    bool isCancelled() const { return m_cancelled; }
    void cancel();

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};
