#include "NetworkSession.h"

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>

namespace {

thread_local QPointer<QNetworkAccessManager> t_manager;

// Runs first thing when the application is destroyed (on the main thread).
// The session must go while the application still dispatches events: its
// replies' pending deletions are carried out first, then the manager stops
// its HTTP thread. Left as a child of the application it would only be
// deleted after the application had torn itself down, with that thread still
// handing work back.
void deleteMainThreadSession()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete t_manager.data();
}

} // namespace

QNetworkAccessManager *NetworkSession::shared()
{
    if (!t_manager) {
        QThread *thread = QThread::currentThread();
        auto *app = QCoreApplication::instance();
        t_manager = new QNetworkAccessManager;
        if (app && thread == app->thread())
            qAddPostRoutine(deleteMainThreadSession);
        else
            QObject::connect(thread, &QThread::finished, t_manager.data(), &QObject::deleteLater);
    }
    return t_manager;
}
