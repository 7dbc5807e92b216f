#pragma once

#include <QObject>
#include <QPointer>

// Work under way that quitting waits for, within the quit's bound
// (QuitDeadline): a screen picture the desktop has still to hand over, which
// is removed from the disk once it comes. Main thread only.
class PendingAtQuit : public QObject
{
    Q_OBJECT

public:
    static PendingAtQuit &instance();

    // The work counts as pending while its hold lives.
    class Hold
    {
    public:
        Hold() = default;
        ~Hold();
        Hold(Hold &&other) noexcept;
        Hold &operator=(Hold &&other) noexcept;
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

        // Done: the quit no longer waits for it.
        void release();

    private:
        friend class PendingAtQuit;
        explicit Hold(PendingAtQuit *pending);
        QPointer<PendingAtQuit> m_pending;
    };

    [[nodiscard]] Hold hold();
    int count() const { return m_count; }

Q_SIGNALS:
    // The last work pending is done.
    void allDone();

private:
    PendingAtQuit() = default;
    void done();

    int m_count = 0;
};
