#include "BasicMenuBuilder.h"

#include "AudioCaptureManager.h"
#include "SessionControl.h"

#include <QMenu>
#include <QPointer>

BasicMenuBuilder::BasicMenuBuilder(SessionControl &session, AudioCaptureManager &audio, std::function<void()> quit)
    : m_session(session)
    , m_audio(audio)
    , m_quit(std::move(quit))
{
}

void BasicMenuBuilder::populate(QMenu &menu)
{
    QPointer<SessionControl> session(&m_session);
    const QString listening = m_audio.isCapturing() ? QStringLiteral("Stop Listening") : QStringLiteral("Start Listening");
    QAction *toggle = menu.addAction(listening, [session] {
        if (session)
            session->toggleAudioCapture();
    });
    toggle->setEnabled(!m_session.isMutatingCapture());
    menu.addAction(QStringLiteral("Panic Hide"), [session] {
        if (session)
            session->panicHide();
    });
    menu.addSeparator();
    QAction *quit = menu.addAction(QStringLiteral("Quit"), m_quit);
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
}
