#pragma once

#include <QPoint>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The display of an X11 test: an openbox window manager started for the
// test (stopped with it) and the command-line tools that read what the
// window manager and other clients see.
class X11Session
{
public:
    X11Session();
    ~X11Session();

    // False (with a reason) when there is no X display or no openbox.
    bool start(QString *reason);
    // Puts this window manager (openbox, xfwm4 or metacity) in charge of the
    // display for the session, replacing the one there; openbox takes over
    // again when the session ends. False (with a reason) when it is not
    // installed or did not take the display.
    bool useWindowManager(const QString &name, QString *reason);
    // The name the running window manager gives itself ("Openbox", "Xfwm4", "Metacity").
    static QString windowManagerName();

    static std::optional<QString> run(const QString &program, const QStringList &arguments,
                                      const QByteArray &input = {});
    static QString xprop(unsigned long window, const QString &property);
    static unsigned long activeWindow();
    // Whether the X server says the window is mapped and viewable.
    static bool isViewable(unsigned long window);
    // Asks the window manager to activate the window, as a pager or the user would.
    static bool activate(class QWidget *window);
    static QString clipboard();
    static void setClipboard(const QString &text);
    static void key(const QString &keys);
    // xdotool's click at a point of the screen (button 1 left, 3 right).
    static bool click(const QPoint &global, int button = 1);
    // Clicks a widget where it shows, scrolling its page to it first.
    static bool click(class QWidget *widget);
    // The visible top-level window of this process with that title.
    static class QWidget *shownWindow(const QString &title);

private:
    std::unique_ptr<QProcess> m_windowManager;
    bool m_replacedWindowManager = false;
};
