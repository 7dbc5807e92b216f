#pragma once

#include <QMutex>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class LongTextStore;

// The user's small settings: a QSettings INI store named after the application
// identifier under the XDG config home ("<config>/com.kelvrin.app.ini"), the
// legacy "com.bramblewick.app" store beside it. This is the one place that
// opens them; code that reads settings takes a UserDefaults so tests can hand
// in a store of their own.
//
// INI keeps no types: a number or a flag comes back as text ("5", "true"). The
// typed readers accept those forms as well as real numbers and booleans.
//
// The long texts (longTextKeys) are read and written under their keys like
// every setting, but each lives in a file of its own beside the store
// (LongTextStore), written on a thread of its own: INI rewrites the whole file
// on every change, so typing in one editor would otherwise rewrite every other
// text, on the main thread, on every keystroke. A text that an older version
// kept in the INI file still reads from there until the text is next written.
// Safe to use from any thread.
class UserDefaults
{
public:
    // The application identifier that names the store.
    static QString bundleIdentifier(); // "com.kelvrin.app"
    static QString legacyDomain();     // "com.bramblewick.app"

    // The store at this file path.
    explicit UserDefaults(const QString &filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    // The application's own store.
    static UserDefaults &standard();
    // The store of another domain under the XDG config home (the legacy one),
    // or under $KELVRIN_CONFIG_HOME when that names a folder: the run
    // command's stand-in keeps the app's settings apart that way, leaving
    // the config home, where the desktop's own settings are read (its
    // keyboard shortcuts in dconf), as the session has it.
    static std::unique_ptr<UserDefaults> forDomain(const QString &domain);
    static QString pathForDomain(const QString &domain);

    // The keys whose texts live apart from the INI file.
    static const QStringList &longTextKeys();
    static bool isLongText(const QString &key);

    QString filePath() const;
    // False when the file exists but cannot be read or parsed.
    bool isReadable() const;

    bool contains(const QString &key) const;
    // The stored value as it is, or an invalid QVariant.
    QVariant object(const QString &key) const;
    // Text, or none when nothing is stored (a number reads as its text).
    std::optional<QString> string(const QString &key) const;
    // false when absent; "true"/"yes"/non-zero numbers read as true.
    bool boolValue(const QString &key) const;
    // 0 when absent or not a number; "5" reads as 5, true as 1.
    qint64 integer(const QString &key) const;

    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    void clear();
    // Writes pending changes to disk now (otherwise they are written soon:
    // the small settings at the main loop's next turn, the long texts at once).
    void sync();
    // Moves the long texts that an older version kept in the INI file into
    // files of their own, so that later changes of the small settings no
    // longer rewrite them.
    void moveLongTextsApart();

private:
    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    std::shared_ptr<LongTextStore> m_texts;
};
