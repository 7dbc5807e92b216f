#include "LongTextStore.h"

#include "KelvrinLogger.h"
#include "OwnerOnlyFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

std::shared_ptr<LongTextStore> LongTextStore::forSettings(const QString &settingsPath)
{
    // Every settings object of one file shares the one store: what one of
    // them sets, the others read at once, as they do the small settings.
    static std::mutex registryMutex;
    static QHash<QString, std::weak_ptr<LongTextStore>> registry;
    const QFileInfo info(settingsPath);
    const QString folder = info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral(".texts"));
    std::lock_guard lock(registryMutex);
    if (std::shared_ptr<LongTextStore> store = registry.value(folder).lock())
        return store;
    std::shared_ptr<LongTextStore> store(new LongTextStore(folder, info.absoluteFilePath()));
    registry.insert(folder, store);
    return store;
}

LongTextStore::LongTextStore(QString folder, QString settingsPath)
    : m_folder(std::move(folder))
    , m_settingsPath(std::move(settingsPath))
{
}

LongTextStore::~LongTextStore()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // The thread writes what is still waiting before it ends.
    if (m_thread.joinable())
        m_thread.join();
}

QString LongTextStore::filePath(const QString &key) const
{
    return m_folder + QLatin1Char('/') + key + QStringLiteral(".txt");
}

std::optional<QString> LongTextStore::text(const QString &key)
{
    std::unique_lock lock(m_mutex);
    if (const auto known = m_known.constFind(key); known != m_known.constEnd())
        return *known;
    lock.unlock();
    std::optional<QString> read;
    QFile file(filePath(key));
    if (file.open(QIODevice::ReadOnly)) {
        read = QString::fromUtf8(file.readAll());
    } else if (file.exists()) {
        qCWarning(KelvrinLogger::app()) << "A stored text could not be read:" << key << file.errorString();
    }
    lock.lock();
    // Set meanwhile by another thread: that text is the latest.
    return *m_known.insert(key, m_known.value(key, read));
}

void LongTextStore::setText(const QString &key, const QString &text)
{
    hand(key, text);
}

void LongTextStore::remove(const QString &key)
{
    hand(key, std::nullopt);
}

void LongTextStore::clear(const QStringList &keys)
{
    for (const QString &key : keys)
        hand(key, std::nullopt);
}

void LongTextStore::hand(const QString &key, const std::optional<QString> &text)
{
    {
        std::lock_guard lock(m_mutex);
        m_known.insert(key, text);
        if (!m_pending.contains(key))
            m_order.append(key);
        m_pending.insert(key, text);
        if (!m_thread.joinable())
            m_thread = std::thread(&LongTextStore::run, this);
    }
    m_wake.notify_one();
}

void LongTextStore::flush()
{
    std::unique_lock lock(m_mutex);
    ++m_flushing;
    m_wake.notify_all();
    m_idle.wait(lock, [this] { return m_order.isEmpty() && !m_writing; });
    --m_flushing;
}

void LongTextStore::run()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(m_mutex);
    Clock::time_point restUntil;
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_order.isEmpty(); });
        if (m_order.isEmpty())
            return; // stopping, and everything is written
        // After a long write, a rest as long as two of it: typing in a text of
        // millions of characters then writes it at most a third of the time,
        // and what was typed is on disk within three writes' time. A flush
        // or the end waits for nothing.
        m_wake.wait_until(lock, restUntil, [this] { return m_stopping || m_flushing > 0; });
        const QString key = m_order.takeFirst();
        const std::optional<QString> text = m_pending.take(key);
        m_writing = true;
        lock.unlock();
        const Clock::time_point start = Clock::now();
        write(key, text);
        const Clock::time_point end = Clock::now();
        lock.lock();
        restUntil = end + 2 * (end - start);
        m_writing = false;
        if (m_order.isEmpty())
            m_idle.notify_all();
    }
}

void LongTextStore::write(const QString &key, const std::optional<QString> &text)
{
    const QString path = filePath(key);
    if (!text) {
        // The settings object that removes a text removes its copy there itself.
        if (QFile::exists(path) && !QFile::remove(path))
            qCWarning(KelvrinLogger::app()) << "A stored text could not be removed:" << key;
        return;
    }
    if (!OwnerOnlyFiles::makeFolder(m_folder)) {
        qCWarning(KelvrinLogger::app()) << "The folder of the stored texts could not be made";
        return;
    }
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        const QByteArray bytes = text->toUtf8();
        written = file.write(bytes) == bytes.size() && file.commit();
    }
    if (!written) {
        qCWarning(KelvrinLogger::app()) << "A stored text could not be written:" << key << file.errorString();
        file.cancelWriting();
        return;
    }
    // The folder is the user's alone already; the file follows the rule too.
    OwnerOnlyFiles::restrict(path);
    dropSettingsCopy(key);
}

void LongTextStore::dropSettingsCopy(const QString &key)
{
    // Only now that the file holds the text: the older copy stays until then.
    // Nothing puts it back once it is gone (a move of legacy settings skips
    // a key that has a text here), so each key is looked for once.
    if (m_droppedFromSettings.contains(key))
        return;
    QSettings settings(m_settingsPath, QSettings::IniFormat);
    if (settings.contains(key)) {
        settings.remove(key);
        settings.sync();
    }
    if (settings.status() == QSettings::NoError)
        m_droppedFromSettings.insert(key);
}
