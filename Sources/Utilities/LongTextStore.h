#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Long texts of a settings store (the resume, the job description, the
// notes), kept apart from its small settings: each in a file of its own named
// after its key, "<folder>/<key>.txt" in UTF-8. Writing one text never
// rewrites another one nor the settings file, and the write runs on the
// store's own thread: a setter hands the text over (its data is shared, not
// copied) and returns at once, whatever the text's length, and the file is
// written straight away, so what was typed a moment ago is on disk even when
// the app is killed. A newer text for a key whose write is still waiting takes
// its place. Each file is written whole under another name and renamed over
// the old one, so it always holds a whole text. After a long write the
// thread rests twice as long before the next, so a text of millions of
// characters typed into costs at most a third of a core.
//
// One store per folder in the process. Safe to use from any thread.
class LongTextStore
{
public:
    // The store of the settings file at `settingsPath` ("<dir>/<name>.ini"):
    // its texts live in "<dir>/<name>.texts". Once a text's file is written,
    // the copy that an older version kept in the settings file is removed there.
    static std::shared_ptr<LongTextStore> forSettings(const QString &settingsPath);
    ~LongTextStore();
    LongTextStore(const LongTextStore &) = delete;
    LongTextStore &operator=(const LongTextStore &) = delete;

    QString folder() const { return m_folder; }
    QString filePath(const QString &key) const;

    // The latest text of the key, handed over or on disk; none when neither.
    std::optional<QString> text(const QString &key);
    void setText(const QString &key, const QString &text);
    void remove(const QString &key);
    // Removes the texts of these keys.
    void clear(const QStringList &keys);
    // Returns once everything handed over is on disk.
    void flush();

private:
    LongTextStore(QString folder, QString settingsPath);
    void hand(const QString &key, const std::optional<QString> &text);
    void run();
    // On the store's thread, without the lock.
    void write(const QString &key, const std::optional<QString> &text);
    void dropSettingsCopy(const QString &key);

    const QString m_folder;
    const QString m_settingsPath;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    // The latest text of each key seen here (none: no text); keys not yet
    // seen are read from disk.
    QHash<QString, std::optional<QString>> m_known;
    // Waiting for the thread, in the order they were handed over.
    QStringList m_order;
    QHash<QString, std::optional<QString>> m_pending;
    bool m_writing = false;
    // Callers waiting in flush(): the thread takes no rest meanwhile.
    int m_flushing = 0;
    // The store's thread only: keys whose copy in the settings file is gone.
    QSet<QString> m_droppedFromSettings;
    bool m_stopping = false;
    std::thread m_thread;
};
