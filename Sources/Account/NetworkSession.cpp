#include "NetworkSession.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>

QNetworkAccessManager *NetworkSession::shared()
{
    thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        QThread *thread = QThread::currentThread();
        auto *app = QCoreApplication::instance();
        if (app && thread == app->thread()) {
            manager = new QNetworkAccessManager(app);
        } else {
            manager = new QNetworkAccessManager;
            QObject::connect(thread, &QThread::finished, manager.data(), &QObject::deleteLater);
        }
    }
    return manager;
}
