// kelvrin-listen-load: what the app does while listening, without its windows,
// so scripts/measure.sh can measure it from outside. It captures the
// microphone and the system audio from the PulseAudio server in use
// (PULSE_SERVER) and streams both channels to a realtime speech-to-text
// service until it is stopped.
//
//   kelvrin-listen-load --serve              a stand-in realtime service on
//                                            127.0.0.1; prints its ws:// address
//   kelvrin-listen-load --realtime ADDRESS   capture and stream to it
#include "AudioCaptureManager.h"
#include "FakeRealtimeService.h"
#include "PulseAudioBackend.h"
#include "RealtimeEndpoint.h"
#include "RealtimeTranscriptionService.h"
#include "TranscriptionManager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <exception>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

int g_quitFd = -1;

void requestQuit(int)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_quitFd, &one, sizeof one);
}

// SIGINT and SIGTERM end the event loop, so capture and the sessions close cleanly.
void quitOnSignals(QCoreApplication &app)
{
    g_quitFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    auto *notifier = new QSocketNotifier(g_quitFd, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGINT, requestQuit);
    std::signal(SIGTERM, requestQuit);
}

int serve()
{
    FakeRealtimeService service;
    if (!service.listen()) {
        QTextStream(stderr) << "kelvrin-listen-load: cannot listen on 127.0.0.1\n";
        return 1;
    }
    QTextStream(stdout) << service.baseUrl().toString() << Qt::endl;
    return QCoreApplication::exec();
}

// A coroutine of its own, not a lambda: a lambda coroutine reads its captures
// through the closure, which the timer that runs it destroys at the first
// suspension. The parameters live in the coroutine's frame, and the objects
// they name outlive the event loop.
QCoro::Task<void> startListening(AudioCaptureManager &capture, TranscriptionManager &transcription, int &status)
{
    try {
        co_await capture.startCapture();
    } catch (const std::exception &error) {
        QTextStream(stderr) << "kelvrin-listen-load: capture failed: " << error.what() << "\n";
        status = 1;
        QCoreApplication::exit(1);
        co_return;
    }
    if (capture.captureError())
        QTextStream(stderr) << "kelvrin-listen-load: " << *capture.captureError() << "\n";
    transcription.startTranscribing(&capture);
}

int listen(const QUrl &realtime)
{
    auto backend = std::make_shared<PulseAudioBackend>();
    AudioCaptureManager capture(backend);
    TranscriptionManager transcription(backend);
    const auto secret = []() -> QCoro::Task<QString> { co_return QStringLiteral("ek_measure"); };
    const QUrl endpoint = RealtimeEndpoint::forBase(realtime);
    transcription.useRealtimeServices(
        std::make_shared<RealtimeTranscriptionService>(QString(), secret, endpoint, RealtimeTranscriptionService::Timings{}),
        std::make_shared<RealtimeTranscriptionService>(QString(), secret, endpoint, RealtimeTranscriptionService::Timings{}));

    int status = 0;
    QTimer::singleShot(0, &capture, [&] { startListening(capture, transcription, status); });
    const int exitCode = QCoreApplication::exec();
    transcription.stopTranscribing();
    capture.stopCapture();
    return status != 0 ? status : exitCode;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvrin-listen-load"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Captures and streams like a listening Kelvrin, for measuring."));
    parser.addHelpOption();
    const QCommandLineOption serveOption(QStringLiteral("serve"),
                                         QStringLiteral("Run a stand-in realtime service and print its address."));
    const QCommandLineOption realtimeOption(QStringLiteral("realtime"),
                                            QStringLiteral("Address of the realtime service to stream to."),
                                            QStringLiteral("ws-address"));
    parser.addOptions({serveOption, realtimeOption});
    parser.process(app);
    quitOnSignals(app);
    if (parser.isSet(serveOption))
        return serve();
    if (!parser.isSet(realtimeOption)) {
        QTextStream(stderr) << "kelvrin-listen-load: give --serve or --realtime ADDRESS\n";
        return 2;
    }
    return listen(QUrl(parser.value(realtimeOption)));
}
