#include "BackendCredentials.h"

#include "Account.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QThread>

namespace {

bool onMainThread()
{
    const auto *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Hands a result from the main thread back to the calling thread's event loop.
class MainThreadHop : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void finished();
};

template<typename T>
struct HopState
{
    // Lives in the calling thread; told through a queued call, so the signal
    // can only arrive once the caller is already waiting for it.
    std::unique_ptr<MainThreadHop> hop = std::make_unique<MainThreadHop>();
    T value{};

    void finish()
    {
        QMetaObject::invokeMethod(hop.get(), [hop = hop.get()] { Q_EMIT hop->finished(); }, Qt::QueuedConnection);
    }
};

} // namespace

BackendCredentials::Provider BackendCredentials::provider()
{
    return []() -> QCoro::Task<std::optional<QString>> {
        if (onMainThread())
            co_return Account::provider().backendCredential();
        auto state = std::make_shared<HopState<std::optional<QString>>>();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state] {
                state->value = Account::provider().backendCredential();
                state->finish();
            },
            Qt::QueuedConnection);
        co_await qCoro(state->hop.get(), &MainThreadHop::finished);
        co_return state->value;
    };
}

BackendCredentials::UnauthorizedHandler BackendCredentials::unauthorizedHandler()
{
    return []() -> QCoro::Task<bool> {
        if (onMainThread())
            co_return co_await Account::provider().refreshAfterUnauthorized();
        auto state = std::make_shared<HopState<bool>>();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state] {
                [](std::shared_ptr<HopState<bool>> s) -> QCoro::Task<void> {
                    s->value = co_await Account::provider().refreshAfterUnauthorized();
                    s->finish();
                }(state);
            },
            Qt::QueuedConnection);
        co_await qCoro(state->hop.get(), &MainThreadHop::finished);
        co_return state->value;
    };
}

#include "BackendCredentials.moc"
