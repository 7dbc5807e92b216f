#include "X11ConnectionLoss.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <cstdio>
#include <utility>

namespace {

std::function<void()> &lastWords()
{
    static std::function<void()> words;
    return words;
}

QtMessageHandler g_previous = nullptr;

// The toolkit's own words as its xcb platform ends the process.
bool isConnectionBroken(QtMsgType type, const QString &message)
{
    return type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"));
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (isConnectionBroken(type, message) && QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        if (std::function<void()> words = std::exchange(lastWords(), {}))
            words();
    }
    if (g_previous)
        g_previous(type, context, message);
    else
        std::fputs(qPrintable(qFormatLogMessage(type, context, message) + QLatin1Char('\n')), stderr);
}

} // namespace

void X11ConnectionLoss::setLastWords(std::function<void()> words)
{
    static const bool installed = [] {
        g_previous = qInstallMessageHandler(handleMessage);
        return true;
    }();
    Q_UNUSED(installed);
    lastWords() = std::move(words);
}
