#include "PrivateXDisplay.h"

#include "ProcessTie.h"
#include "XAuthority.h"

#include <QProcessEnvironment>
#include <QRandomGenerator>

#include <poll.h>
#include <unistd.h>

namespace {

// Starts Xvfb on this display number; the number once the server accepts
// connections, empty when it could not start there.
QByteArray startServer(QProcess &server, int number)
{
    // Xvfb writes the display number to the descriptor it is given once it is
    // ready; the write end is left open across exec on purpose. Without
    // -noreset the server resets whenever its last client leaves, and a test
    // that connects in that moment is refused.
    const QString authority = XAuthority::ensure();
    if (authority.isEmpty())
        return {};
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    ProcessTie::toThisProcess(server);
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral(":%1").arg(number), QStringLiteral("-displayfd"), QString::number(fds[1]),
                  QStringLiteral("-auth"), authority, QStringLiteral("-noreset"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                  QStringLiteral("-nolisten"), QStringLiteral("local"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("640x480x24")});
    ::close(fds[1]);
    QByteArray written;
    pollfd readable{fds[0], POLLIN, 0};
    while (!written.endsWith('\n') && poll(&readable, 1, 10000) > 0) {
        char buffer[16];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        written.append(buffer, got);
    }
    ::close(fds[0]);
    if (written.trimmed().isEmpty()) {
        server.kill();
        server.waitForFinished(5000);
        return {};
    }
    return ':' + written.trimmed();
}

} // namespace

PrivateXDisplay::PrivateXDisplay()
{
    // A high display number away from the low ones that other test runs on
    // this machine take one after another.
    const int first = 600 + int(QRandomGenerator::global()->bounded(3000));
    for (int attempt = 0; attempt < 10 && m_name.isEmpty(); ++attempt) {
        m_server = std::make_unique<QProcess>();
        m_name = startServer(*m_server, first + attempt);
    }
}

PrivateXDisplay::~PrivateXDisplay()
{
    stop();
}

void PrivateXDisplay::stop()
{
    if (m_server && m_server->state() != QProcess::NotRunning) {
        m_server->terminate();
        m_server->waitForFinished(5000);
    }
}

bool PrivateXDisplay::run(const QString &program, const QStringList &arguments) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_name));
    // xdotool reads the text it types in the locale's encoding, and a CI
    // machine may have no locale set at all.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
