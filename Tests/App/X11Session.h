#pragma once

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

private:
    std::unique_ptr<QProcess> m_windowManager;
    bool m_replacedWindowManager = false;
};
