#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <memory>

// An Xvfb display of the test's own. Key grabs belong to a whole display, so
// hot-key tests never share one with tests that run beside them.
class PrivateXDisplay
{
public:
    PrivateXDisplay();
    ~PrivateXDisplay();
    PrivateXDisplay(const PrivateXDisplay &) = delete;
    PrivateXDisplay &operator=(const PrivateXDisplay &) = delete;

    bool isRunning() const { return !m_name.isEmpty(); }
    // ":N"
    QByteArray name() const { return m_name; }

    // Runs a program on this display with these arguments; true when it succeeded.
    bool run(const QString &program, const QStringList &arguments) const;
    bool xdotool(const QStringList &arguments) const { return run(QStringLiteral("xdotool"), arguments); }

    // Ends the server while its clients still run, as a logout does.
    void stop();

private:
    std::unique_ptr<QProcess> m_server;
    QByteArray m_name;
};
