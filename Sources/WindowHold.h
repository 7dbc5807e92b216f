#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class AppModel;
class QWidget;

// When the app's windows may come up. No window of the app appears while
// the panic hide is in force: a window that something brings up on its own
// meanwhile (the answer to an update check that arrives late) is held, and
// shown once the user shows the app again. What the user opens from a menu
// is not held by the panic: that is the user's own doing.
// Nor does a window come up while a modal chooser or question of the app is
// open, whoever asks for it: a window over the modal one could not be used
// (the modal one blocks it), and the keyboard would stay with neither. It
// comes up once the modal one closes. Main thread only.
class WindowHold : public QObject
{
    Q_OBJECT

public:
    explicit WindowHold(AppModel &model, QObject *parent = nullptr);
    ~WindowHold() override;

    // Shows, raises and activates the window now, or once the panic ends and
    // no modal window is open.
    void present(QWidget *window);
    // Runs `show` (which brings up `window`) now, or once no modal window
    // but `window` itself or one of its own is open. A later call for the
    // same window replaces a waiting one.
    void whenFree(QWidget *window, std::function<void()> show);
    bool isHolding(const QWidget *window) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Waiting
    {
        QPointer<QWidget> window;
        std::function<void()> show;
    };

    void release();
    void releaseWaiting();
    static bool isBlocked(const QWidget *window);
    static void bringUp(QWidget *window);

    AppModel &m_model;
    QList<QPointer<QWidget>> m_held;
    QList<Waiting> m_waiting;
    bool m_watchingCloses = false;
    bool m_releaseQueued = false;
};
