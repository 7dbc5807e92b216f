#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class AppModel;
class QWidget;

// No window of the app appears while the panic hide is in force. A window
// that something brings up on its own meanwhile (the answer to an update
// check that arrives late) is held, and shown once the user shows the app
// again. What the user opens from a menu is not held: that is the user's
// own doing. Main thread only.
class WindowHold : public QObject
{
    Q_OBJECT

public:
    explicit WindowHold(AppModel &model, QObject *parent = nullptr);

    // Shows, raises and activates the window now, or once the panic ends.
    void present(QWidget *window);
    bool isHolding(const QWidget *window) const;

private:
    void release();
    static void bringUp(QWidget *window);

    AppModel &m_model;
    QList<QPointer<QWidget>> m_held;
};
