#include "UserDefaults.h"

#include "LongTextStore.h"
#include "OwnerOnlyFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

#include <cmath>

namespace {

std::optional<double> parseNumber(const QString &text)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// A long text as stored: INI splits an unquoted comma of a hand-edited file
// into a list, joined back as string() does.
QString textOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.canConvert<QString>() ? value.toString() : QString();
}

} // namespace

QString UserDefaults::bundleIdentifier()
{
    return QStringLiteral("com.kelvrin.app");
}

QString UserDefaults::legacyDomain()
{
    return QStringLiteral("com.bramblewick.app");
}

UserDefaults::UserDefaults(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
    , m_texts(LongTextStore::forSettings(filePath))
{
    // QSettings writes its changes from an event on its own thread; give it the
    // main thread, which outlives any worker that may have opened the store.
    if (QCoreApplication *app = QCoreApplication::instance())
        m_settings->moveToThread(app->thread());
}

UserDefaults::~UserDefaults() = default;

UserDefaults &UserDefaults::standard()
{
    // The file holds the resume, the job description and the minutes: it is
    // created owner-only before QSettings first writes it (QSettings keeps an
    // existing file's mode), and one left readable by an older version is narrowed.
    static UserDefaults defaults([] {
        const QString path = pathForDomain(bundleIdentifier());
        OwnerOnlyFiles::makeFolder(QFileInfo(path).absolutePath());
        OwnerOnlyFiles::prepareFile(path);
        return path;
    }());
    static const bool moved = [] {
        defaults.moveLongTextsApart();
        // Texts still on their way to disk land while the application and its
        // folders are still there, not from static destruction (whatever path
        // the process ends by).
        qAddPostRoutine([] { UserDefaults::standard().sync(); });
        return true;
    }();
    Q_UNUSED(moved);
    return defaults;
}

const QStringList &UserDefaults::longTextKeys()
{
    // The preparation texts and the minutes, and the job-description sheet's
    // draft: each can run to millions of characters.
    static const QStringList keys = {
        QStringLiteral("jobDescription"), QStringLiteral("companyIntel"),  QStringLiteral("compensationIntel"),
        QStringLiteral("resumeContent"),  QStringLiteral("meetingMinutes"), QStringLiteral("jobDescriptionDraft"),
    };
    return keys;
}

bool UserDefaults::isLongText(const QString &key)
{
    return longTextKeys().contains(key);
}

void UserDefaults::moveLongTextsApart()
{
    QMutexLocker locker(&m_mutex);
    for (const QString &key : longTextKeys()) {
        if (!m_settings->contains(key))
            continue;
        if (m_texts->text(key))
            m_settings->remove(key); // a copy left by a move cut short; the file is the newer
        else
            m_texts->setText(key, textOf(m_settings->value(key))); // the copy goes once the file holds it
    }
}

std::unique_ptr<UserDefaults> UserDefaults::forDomain(const QString &domain)
{
    return std::make_unique<UserDefaults>(pathForDomain(domain));
}

QString UserDefaults::pathForDomain(const QString &domain)
{
    const QString own = qEnvironmentVariable("KELVRIN_CONFIG_HOME");
    const QString folder = QDir::isAbsolutePath(own) ? own : QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(folder).filePath(domain + QStringLiteral(".ini"));
}

QString UserDefaults::filePath() const
{
    QMutexLocker locker(&m_mutex);
    return m_settings->fileName();
}

bool UserDefaults::isReadable() const
{
    QMutexLocker locker(&m_mutex);
    return m_settings->status() == QSettings::NoError;
}

bool UserDefaults::contains(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    if (isLongText(key) && m_texts->text(key))
        return true;
    return m_settings->contains(key);
}

QVariant UserDefaults::object(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    if (isLongText(key)) {
        if (std::optional<QString> text = m_texts->text(key))
            return *text;
    }
    return m_settings->value(key);
}

std::optional<QString> UserDefaults::string(const QString &key) const
{
    const QVariant value = object(key);
    if (!value.isValid())
        return std::nullopt;
    // An unquoted comma in a hand-edited file makes INI split the text; join it back.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    if (!value.canConvert<QString>())
        return std::nullopt;
    return value.toString();
}

bool UserDefaults::boolValue(const QString &key) const
{
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return false;
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString: {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("yes"))
            return true;
        const std::optional<double> number = parseNumber(text);
        return number && *number != 0;
    }
    default: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok && number != 0;
    }
    }
}

qint64 UserDefaults::integer(const QString &key) const
{
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return 0;
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        bool ok = false;
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            return whole;
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return 1;
        const std::optional<double> number = parseNumber(text);
        if (!number || std::abs(*number) >= 9.2e18)
            return 0;
        return qint64(*number);
    }
    default: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok || !std::isfinite(number) || std::abs(number) >= 9.2e18)
            return 0;
        return qint64(number);
    }
    }
}

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker locker(&m_mutex);
    if (isLongText(key))
        m_texts->setText(key, textOf(value));
    else
        m_settings->setValue(key, value);
}

void UserDefaults::remove(const QString &key)
{
    QMutexLocker locker(&m_mutex);
    if (isLongText(key))
        m_texts->remove(key);
    m_settings->remove(key);
}

void UserDefaults::clear()
{
    QMutexLocker locker(&m_mutex);
    m_texts->clear(longTextKeys());
    m_settings->clear();
}

void UserDefaults::sync()
{
    QMutexLocker locker(&m_mutex);
    m_texts->flush();
    m_settings->sync();
}
