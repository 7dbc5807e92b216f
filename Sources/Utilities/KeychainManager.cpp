#include "KeychainManager.h"

#include "KeychainQueue.h"
#include "LibsecretBackend.h"
#include "SecretBackend.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

QMutex backendMutex;

std::shared_ptr<SecretBackend> &installedBackend()
{
    static std::shared_ptr<SecretBackend> backend = std::make_shared<LibsecretBackend>();
    return backend;
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    // A leading byte-order mark is part of the stored text, not a marker.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> encodeUtf8(const QString &text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

std::optional<QString> readBlocking(SecretBackend &backend, const QString &service, const QString &key)
{
    const SecretBackend::Result result = backend.lookup(service, key);
    if (result.status != SecretBackend::Status::Success)
        return std::nullopt;
    return decodeUtf8(result.value);
}

void saveBlocking(SecretBackend &backend, const QString &key, const QString &value)
{
    using Error = KeychainManager::KeychainError;
    const std::optional<QByteArray> bytes = encodeUtf8(value);
    if (!bytes)
        throw Error(Error::Case::encodingFailed);
    const SecretBackend::Result updated = backend.update(KeychainManager::service(), key, *bytes);
    if (updated.status == SecretBackend::Status::Success)
        return;
    if (updated.status == SecretBackend::Status::Failed)
        throw Error(Error::Case::updateFailed, updated.message);
    const SecretBackend::Result added = backend.add(KeychainManager::service(), key, *bytes);
    if (added.status != SecretBackend::Status::Success)
        throw Error(Error::Case::saveFailed, added.message);
}

} // namespace

KeychainManager::KeychainError::KeychainError(Case errorCase, QString message)
    : m_case(errorCase)
    , m_message(std::move(message))
{
}

QString KeychainManager::KeychainError::description() const
{
    switch (m_case) {
    case Case::saveFailed:
        return QStringLiteral("Keyring save failed (%1)").arg(m_message);
    case Case::updateFailed:
        return QStringLiteral("Keyring update failed (%1)").arg(m_message);
    case Case::deleteFailed:
        return QStringLiteral("Keyring delete failed (%1)").arg(m_message);
    case Case::encodingFailed:
        return QStringLiteral("Failed to encode value as UTF-8");
    }
    return {};
}

std::optional<QString> KeychainManager::KeychainError::recoverySuggestion() const
{
    switch (m_case) {
    case Case::saveFailed:
        return QStringLiteral("Check that your desktop's keyring (such as GNOME Keyring or KWallet) is running and "
                              "unlocked. If the issue persists, try restarting the app.");
    case Case::updateFailed:
        return QStringLiteral("The existing keyring entry may be corrupted. Try deleting it in your keyring manager "
                              "(such as Passwords and Keys) and saving again.");
    case Case::deleteFailed:
        return QStringLiteral("The keyring item may already have been removed, or the app lacks permission. Open your "
                              "keyring manager (such as Passwords and Keys) to verify.");
    case Case::encodingFailed:
        return QStringLiteral("Ensure the value contains only valid UTF-8 characters and try again.");
    }
    return std::nullopt;
}

QString KeychainManager::service()
{
    return QStringLiteral("com.kelvrin.app");
}

QString KeychainManager::legacyService()
{
    return QStringLiteral("com.bramblewick.app");
}

void KeychainManager::setBackend(std::shared_ptr<SecretBackend> backend)
{
    QMutexLocker locker(&backendMutex);
    installedBackend() = backend ? std::move(backend) : std::make_shared<LibsecretBackend>();
}

std::shared_ptr<SecretBackend> KeychainManager::backend()
{
    QMutexLocker locker(&backendMutex);
    return installedBackend();
}

std::optional<QString> KeychainManager::get(const QString &key)
{
    const std::shared_ptr<SecretBackend> store = backend();
    return readBlocking(*store, service(), key);
}

void KeychainManager::save(const QString &key, const QString &value)
{
    const std::shared_ptr<SecretBackend> store = backend();
    saveBlocking(*store, key, value);
}

bool KeychainManager::deleteItem(const QString &key)
{
    const std::shared_ptr<SecretBackend> store = backend();
    return store->remove(service(), key).status != SecretBackend::Status::Failed;
}

bool KeychainManager::migrateFromLegacyService(const QString &account)
{
    const std::shared_ptr<SecretBackend> store = backend();
    // A value already present is never overwritten (an empty one included).
    if (readBlocking(*store, service(), account))
        return true;
    const SecretBackend::Result legacy = store->lookup(legacyService(), account);
    if (legacy.status != SecretBackend::Status::Success)
        return legacy.status == SecretBackend::Status::NotFound;
    const std::optional<QString> text = decodeUtf8(legacy.value);
    if (!text || text->isEmpty())
        return true;
    try {
        saveBlocking(*store, account, *text);
    } catch (const KeychainError &) {
        // The legacy item stays, so the next launch tries again.
        return false;
    }
    store->remove(legacyService(), account);
    return true;
}

// Each queued call is awaited from a variable (see KeychainQueue::run).
QCoro::Task<std::optional<QString>> KeychainManager::getAsync(QString key)
{
    const QFuture<std::optional<QString>> read = KeychainQueue::run<std::optional<QString>>([key] { return get(key); });
    co_return co_await KeychainQueue::outcomeOf(read);
}

QCoro::Task<void> KeychainManager::saveAsync(QString key, QString value)
{
    const QFuture<std::optional<KeychainError>> saved =
        KeychainQueue::run<std::optional<KeychainError>>([key, value]() -> std::optional<KeychainError> {
            try {
                save(key, value);
            } catch (const KeychainError &error) {
                return error;
            }
            return std::nullopt;
        });
    const std::optional<KeychainError> error = co_await KeychainQueue::outcomeOf(saved);
    if (error)
        throw *error;
}

QCoro::Task<bool> KeychainManager::deleteItemAsync(QString key)
{
    const QFuture<bool> deleted = KeychainQueue::run<bool>([key] { return deleteItem(key); });
    co_return co_await KeychainQueue::outcomeOf(deleted);
}

QCoro::Task<bool> KeychainManager::migrateFromLegacyServiceAsync(QStringList accounts)
{
    const QFuture<bool> moved = KeychainQueue::run<bool>([accounts] {
        // Every account is attempted, whatever the ones before gave.
        bool allMoved = true;
        for (const QString &account : accounts) {
            if (!migrateFromLegacyService(account))
                allMoved = false;
        }
        return allMoved;
    });
    co_return co_await KeychainQueue::outcomeOf(moved);
}
