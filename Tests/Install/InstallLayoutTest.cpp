#include "DocumentReadRequest.h"
#include "TestDocuments.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

// An installed tree holds the program in bin/ and its app module, document
// reader and modules in one folder that the program finds from its own; it
// reads documents through its own reader and modules, and never through the
// build folder it came from.
namespace {

struct Ran
{
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

Ran run(const QString &program, const QStringList &arguments, const QByteArray &input = {},
        std::chrono::milliseconds timeout = std::chrono::minutes(2))
{
    QProcess process;
    process.start(program, arguments);
    Ran ran;
    if (!process.waitForStarted(int(timeout.count())))
        return ran;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(int(timeout.count()))) {
        process.kill();
        process.waitForFinished();
        return ran;
    }
    ran.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    ran.output = process.readAllStandardOutput();
    ran.errors = process.readAllStandardError();
    return ran;
}

// The file of that name under the folder, wherever it is; empty when none.
QString findUnder(const QString &folder, const QString &name)
{
    QDirIterator files(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

// A file read by the reader program as the app has it read, asking it for
// no module folders of its own: it looks where its tree has them.
DocumentTextImport::FileText readWith(const QString &reader, const QString &path)
{
    const Ran ran = run(reader, {},
                        DocumentReadRequest::file(path).encode(
                            ReadBudget(std::chrono::minutes(1), ReadBudget::defaultMaxPages, ReadBudget::defaultMaxTextChars),
                            {}));
    EXPECT_EQ(ran.exitCode, 0) << ran.errors.toStdString();
    return DocumentReadRequest::decodeResult(ran.output).value_or(DocumentTextImport::FileText());
}

} // namespace

TEST(InstallLayoutTest, AnInstalledTreeRunsAndReadsThroughItsOwnReaderAndModules)
{
    QTemporaryDir scratch;
    const QString prefix = scratch.filePath(QStringLiteral("prefix"));
    const Ran installed = run(QStringLiteral(KELVRIN_CMAKE_COMMAND),
                              {QStringLiteral("--install"), QStringLiteral(KELVRIN_BINARY_DIR), QStringLiteral("--prefix"), prefix});
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString() << installed.errors.toStdString();

    // One folder holds the app module, the reader and the modules.
    QStringList folders;
    for (const char *name : {"libkelvrin-app.so", "kelvrin-reader", "kelvrin-pdf.so", "kelvrin-sphinx.so"}) {
        const QString path = findUnder(prefix, QString::fromLatin1(name));
        ASSERT_FALSE(path.isEmpty()) << name << " is not installed";
        folders << QFileInfo(path).absolutePath();
    }
    folders.removeDuplicates();
    ASSERT_EQ(folders.size(), 1) << folders.join(QStringLiteral(", ")).toStdString();
    const QString modules = QDir(prefix).relativeFilePath(folders.constFirst());

    // Moved elsewhere, the tree still finds its own parts from bin/.
    const QString moved = scratch.filePath(QStringLiteral("moved"));
    ASSERT_TRUE(QDir().rename(prefix, moved));
    const Ran selfTest = run(moved + QStringLiteral("/bin/kelvrin"), {QStringLiteral("--test")});
    EXPECT_EQ(selfTest.exitCode, 0) << selfTest.errors.toStdString();

    const QString reader = moved + QLatin1Char('/') + modules + QStringLiteral("/kelvrin-reader");
    const QString pdf = scratch.filePath(QStringLiteral("posting.pdf"));
    {
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(TestDocuments::textPdf({QStringLiteral("Staff Security Engineer")}));
    }
    const DocumentTextImport::FileText read = readWith(reader, pdf);
    EXPECT_TRUE(read.text.value_or(QString()).contains(QStringLiteral("Staff Security Engineer")))
        << read.readerError.toStdString();

    // Without the tree's own PDF module the PDF is not read: the build
    // folder's module, which is there, is never looked at.
    ASSERT_TRUE(QFile::exists(QStringLiteral(KELVRIN_BINARY_DIR "/Sources/kelvrin-pdf.so")));
    ASSERT_TRUE(QFile::remove(moved + QLatin1Char('/') + modules + QStringLiteral("/kelvrin-pdf.so")));
    const DocumentTextImport::FileText withoutModule = readWith(reader, pdf);
    EXPECT_FALSE(withoutModule.text.has_value());
    EXPECT_EQ(withoutModule.readerError.toStdString(),
              "Couldn't read the PDF: the PDF reader kelvrin-pdf.so is not installed.");
}

// Under /usr the library folder is the multiarch one: the app module, the
// reader and the modules go there together, and the path the programs take
// to it from bin/ is that folder. Read from CMake's own account of a build
// configured so (its file API), without building it.
TEST(InstallLayoutTest, UnderUsrOneModuleFolderIsFoundFromBin)
{
    QTemporaryDir build;
    ASSERT_TRUE(QDir(build.path()).mkpath(QStringLiteral(".cmake/api/v1/query")));
    QFile query(build.filePath(QStringLiteral(".cmake/api/v1/query/codemodel-v2")));
    ASSERT_TRUE(query.open(QIODevice::WriteOnly));
    query.close();
    const Ran configured = run(QStringLiteral(KELVRIN_CMAKE_COMMAND),
                               {QStringLiteral("-S"), QStringLiteral(KELVRIN_SOURCE_DIR), QStringLiteral("-B"), build.path(),
                                QStringLiteral("-G"), QStringLiteral(KELVRIN_CMAKE_GENERATOR),
                                QStringLiteral("-DCMAKE_INSTALL_PREFIX=/usr"), QStringLiteral("-DKELVRIN_BUILD_TESTS=OFF"),
                                QStringLiteral("-DKELVRIN_BUILD_BENCH=OFF")});
    ASSERT_EQ(configured.exitCode, 0) << configured.output.toStdString() << configured.errors.toStdString();

    const QDir reply(build.filePath(QStringLiteral(".cmake/api/v1/reply")));
    const auto json = [&reply](const QString &name) {
        QFile file(reply.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return QJsonDocument::fromJson(file.readAll()).object();
    };
    const QStringList indexes = reply.entryList({QStringLiteral("index-*.json")});
    ASSERT_EQ(indexes.size(), 1);
    QString codemodelFile;
    for (const QJsonValue object : json(indexes.constFirst()).value(QStringLiteral("objects")).toArray()) {
        if (object.toObject().value(QStringLiteral("kind")).toString() == QLatin1String("codemodel"))
            codemodelFile = object.toObject().value(QStringLiteral("jsonFile")).toString();
    }
    ASSERT_FALSE(codemodelFile.isEmpty());
    const QJsonObject configuration =
        json(codemodelFile).value(QStringLiteral("configurations")).toArray().first().toObject();
    const QJsonArray targets = configuration.value(QStringLiteral("targets")).toArray();

    QHash<QString, QString> destinations;
    for (const QJsonValue directory : configuration.value(QStringLiteral("directories")).toArray()) {
        const QString file = directory.toObject().value(QStringLiteral("jsonFile")).toString();
        for (const QJsonValue installer : json(file).value(QStringLiteral("installers")).toArray()) {
            const QJsonObject entry = installer.toObject();
            if (entry.value(QStringLiteral("type")).toString() != QLatin1String("target"))
                continue;
            const QString target =
                targets.at(entry.value(QStringLiteral("targetIndex")).toInt()).toObject().value(QStringLiteral("name")).toString();
            destinations.insert(target, entry.value(QStringLiteral("destination")).toString());
        }
    }
    QString fromBin;
    for (const QJsonValue target : targets) {
        if (target.toObject().value(QStringLiteral("name")).toString() != QLatin1String("kelvrin"))
            continue;
        for (const QJsonValue group :
             json(target.toObject().value(QStringLiteral("jsonFile")).toString()).value(QStringLiteral("compileGroups")).toArray()) {
            for (const QJsonValue define : group.toObject().value(QStringLiteral("defines")).toArray()) {
                const QString text = define.toObject().value(QStringLiteral("define")).toString();
                if (text.startsWith(QLatin1String("KELVRIN_MODULE_DIR_FROM_BIN=")))
                    fromBin = text.section(QLatin1Char('='), 1).remove(QLatin1Char('"'));
            }
        }
    }

    EXPECT_EQ(destinations.value(QStringLiteral("kelvrin")).toStdString(), "bin");
    EXPECT_EQ(destinations.value(QStringLiteral("kelvrin-standin")).toStdString(), "bin");
    // The library folder that GNUInstallDirs picks for /usr (lib/<multiarch>
    // on Debian), whatever the machine.
    const QString modules = destinations.value(QStringLiteral("kelvrin-reader"));
    EXPECT_TRUE(modules.startsWith(QLatin1String("lib")) && modules.endsWith(QLatin1String("/kelvrin")))
        << modules.toStdString();
    for (const char *part : {"kelvrin-app", "kelvrin-pdf", "kelvrin-sphinx"})
        EXPECT_EQ(destinations.value(QString::fromLatin1(part)).toStdString(), modules.toStdString()) << part;
    EXPECT_EQ(QDir::cleanPath(QStringLiteral("bin/") + fromBin).toStdString(), modules.toStdString());
}
