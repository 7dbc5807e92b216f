#include "XAuthority.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace {

QByteArray counted(const QByteArray &bytes)
{
    const auto size = quint16(bytes.size());
    return QByteArray(1, char(size >> 8)) + char(size & 0xff) + bytes;
}

} // namespace

bool XAuthority::write(const QString &path)
{
    QByteArray cookie(16, '\0');
    QRandomGenerator::system()->generate(cookie.begin(), cookie.end());
    // Family "wild" with no address and no display number: the entry fits every display.
    const QByteArray entry = QByteArray("\xff\xff", 2) + counted({}) + counted({})
        + counted("MIT-MAGIC-COOKIE-1") + counted(cookie);
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return false;
    return file.write(entry) == entry.size() && file.flush();
}

QString XAuthority::ensure()
{
    const QString given = qEnvironmentVariable("XAUTHORITY");
    if (!given.isEmpty() && QFile::exists(given))
        return given;
    const QString root = qEnvironmentVariable("KELVRIN_TEST_TMP", QDir::tempPath());
    const QString path = root + QStringLiteral("/Xauthority");
    if (!write(path))
        return {};
    qputenv("XAUTHORITY", QFile::encodeName(path));
    return path;
}
