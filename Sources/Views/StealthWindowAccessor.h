#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QWindow;

// An invisible helper placed inside a window's content: it hands the window it
// sits in to the capture-exclusion layer as soon as it is in that window, and
// every dialog that window presents when that dialog becomes active. It
// follows a move into another window; each window is handed over once.
class StealthWindowAccessor : public QWidget
{
    Q_OBJECT

public:
    // Receives each window to keep out of captures (the app's capture-exclusion layer).
    using Excluder = std::function<void(QWidget *window)>;

    explicit StealthWindowAccessor(QWidget *parent = nullptr);
    ~StealthWindowAccessor() override;

    static void setExcluder(Excluder excluder);

    // The window currently handed over and watched.
    QWidget *watchedWindow() const { return m_window; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyStealth();
    void focusWindowChanged(QWindow *focused);

    QPointer<QWidget> m_window;
    bool m_handedOver = false;
    QList<QPointer<QWidget>> m_excludedDialogs;
    QMetaObject::Connection m_focusConnection;
};
