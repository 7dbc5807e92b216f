#include "GivenNames.h"

#include <QDir>
#include <QFile>
#include <QVersionNumber>

namespace {

// Where Debian puts the gems its Ruby packages ship, whatever the Ruby version.
const char *const kGemsFolder = "/usr/share/rubygems-integration/all/gems";

} // namespace

GivenNames::GivenNames(const QString &dataFolder)
{
    if (dataFolder.isEmpty())
        return;
    const QDir data(dataFolder);
    // One folder per country ("name", "name_de", "name_in", …); its given
    // names are in files named "first_names", "first_names_female",
    // "male_first_names" and the like, next to surnames and titles.
    for (const QString &country : data.entryList({QStringLiteral("name*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir folder(data.filePath(country));
        for (const QString &file : folder.entryList({QStringLiteral("*first_names*")}, QDir::Files)) {
            QFile list(folder.filePath(file));
            if (!list.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(list.readAll());
            for (const QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
                // A few entries are two names ("María Carmen"): each is one.
                for (const QStringView part : line.trimmed().split(u' ', Qt::SkipEmptyParts))
                    m_names.insert(folded(part));
            }
        }
    }
}

const GivenNames &GivenNames::installed()
{
    static const GivenNames names(installedDataFolder());
    return names;
}

QString GivenNames::installedDataFolder()
{
    const QDir gems(QString::fromLatin1(kGemsFolder));
    QString newest;
    QVersionNumber newestVersion;
    for (const QString &gem : gems.entryList({QStringLiteral("ffaker-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QVersionNumber version = QVersionNumber::fromString(gem.mid(int(qstrlen("ffaker-"))));
        if (newest.isEmpty() || version > newestVersion) {
            newest = gem;
            newestVersion = version;
        }
    }
    if (newest.isEmpty())
        return {};
    const QString data = gems.filePath(newest + QStringLiteral("/lib/ffaker/data"));
    return QDir(data).exists() ? data : QString();
}

bool GivenNames::contains(QStringView word) const
{
    return !word.isEmpty() && m_names.contains(folded(word));
}

QString GivenNames::folded(QStringView word)
{
    // Letters without their accents, in lower case: "Zoë", "ZOE" and "zoe" are one name.
    const QString decomposed = word.toString().normalized(QString::NormalizationForm_D);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            result += c;
    }
    return result.toCaseFolded();
}
