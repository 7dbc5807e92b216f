#include "LoadableModule.h"
#include "PdfPageReader.h"
#include "PocketSphinxRecognizer.h"
#include "SpeechDecoder.h"
#include "SpeechFixture.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using namespace std::chrono_literals;

// Points the module search at one folder for the test's length.
class ModuleFolder
{
public:
    ModuleFolder() { LoadableModule::setSearchDirectories({m_dir.path()}); }
    ~ModuleFolder() { LoadableModule::setSearchDirectories({}); }
    ModuleFolder(const ModuleFolder &) = delete;
    ModuleFolder &operator=(const ModuleFolder &) = delete;

    void put(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void copy(const QString &from, const QString &name) { ASSERT_TRUE(QFile::copy(from, m_dir.filePath(name))); }

private:
    QTemporaryDir m_dir;
};

QString builtModule(const char *name)
{
    return QDir(QStringLiteral(KELVRIN_BINARY_DIR "/Sources")).filePath(QString::fromLatin1(name) + QStringLiteral(".so"));
}

struct Errors {
    QString pdf;
    QString speech;
};

Errors errorsNow()
{
    Errors errors;
    EXPECT_EQ(PdfPageReader::shared(&errors.pdf), nullptr);
    EXPECT_EQ(SpeechDecoder::load(PocketSphinxRecognizer::defaultModelDirectory(), &errors.speech), nullptr);
    return errors;
}

} // namespace

TEST(LoadableModuleTest, TheBuiltModulesAreFoundAndWork)
{
    QString error;
    const PdfPageReader *reader = PdfPageReader::shared(&error);
    ASSERT_NE(reader, nullptr) << error.toStdString();
    EXPECT_EQ(PdfPageReader::shared(nullptr), reader);
    // Bytes that are no PDF at all open as nothing, without a crash.
    EXPECT_FALSE(reader->read(QByteArray("%PDF-1.4 nothing else"), PdfPageReader::Limits()).opened);

    if (!QFileInfo(PocketSphinxRecognizer::defaultModelDirectory()).isDir())
        GTEST_SKIP() << "no speech model installed";
    const auto decoder = SpeechDecoder::load(PocketSphinxRecognizer::defaultModelDirectory(), &error);
    ASSERT_NE(decoder, nullptr) << error.toStdString();
    decoder->startUtterance();
    const std::vector<std::int16_t> quiet(1600, 0);
    EXPECT_TRUE(decoder->process(quiet.data(), quiet.size()));
    EXPECT_FALSE(decoder->inSpeech());
    decoder->endUtterance(false);
    EXPECT_EQ(decoder->hypothesis(), QString());

    QString modelError;
    QTemporaryDir empty;
    EXPECT_EQ(SpeechDecoder::load(empty.path(), &modelError), nullptr);
    EXPECT_EQ(modelError, QStringLiteral("the speech model could not be loaded."));
}

// A program looks for modules from its own folder only: beside itself, then
// in its tree's module folder. No build folder is compiled in; a program of
// the build tree finds the modules linked beside it.
TEST(LoadableModuleTest, ModulesAreLookedForFromTheProgramsOwnFolderOnly)
{
    const QString own = QCoreApplication::applicationDirPath();
    const QStringList directories = LoadableModule::installedDirectories();
    ASSERT_FALSE(directories.isEmpty());
    EXPECT_EQ(directories.constFirst().toStdString(), own.toStdString());
    for (const QString &directory : directories) {
        EXPECT_TRUE(QDir::isAbsolutePath(directory)) << directory.toStdString();
        EXPECT_NE(QDir::cleanPath(directory).toStdString(), QDir::cleanPath(QStringLiteral(KELVRIN_BINARY_DIR "/Sources")).toStdString());
    }
    EXPECT_TRUE(QFileInfo(QDir(own).filePath(QStringLiteral("kelvrin-pdf.so"))).isFile());
}

TEST(LoadableModuleTest, MissingOrBrokenModulesGiveAClearReason)
{
    {
        ModuleFolder folder;
        const Errors missing = errorsNow();
        EXPECT_EQ(missing.pdf, QStringLiteral("the PDF reader kelvrin-pdf.so is not installed"));
        EXPECT_EQ(missing.speech, QStringLiteral("the speech engine kelvrin-sphinx.so is not installed."));
    }
    {
        // Not a shared object at all.
        ModuleFolder folder;
        folder.put(QStringLiteral("kelvrin-pdf.so"), "not an ELF file");
        folder.put(QStringLiteral("kelvrin-sphinx.so"), QByteArray());
        const Errors broken = errorsNow();
        EXPECT_TRUE(broken.pdf.startsWith(QStringLiteral("the PDF reader kelvrin-pdf.so could not be loaded ("))) << broken.pdf.toStdString();
        EXPECT_TRUE(broken.speech.startsWith(QStringLiteral("the speech engine kelvrin-sphinx.so could not be loaded (")))
            << broken.speech.toStdString();
    }
    {
        // A shared object without the entry point: each the other's module.
        ModuleFolder folder;
        folder.copy(builtModule("kelvrin-sphinx"), QStringLiteral("kelvrin-pdf.so"));
        folder.copy(builtModule("kelvrin-pdf"), QStringLiteral("kelvrin-sphinx.so"));
        const Errors wrong = errorsNow();
        EXPECT_EQ(wrong.pdf, QStringLiteral("the PDF reader kelvrin-pdf.so is not the version this app needs"));
        EXPECT_EQ(wrong.speech, QStringLiteral("the speech engine kelvrin-sphinx.so is not the version this app needs."));
    }
    // Back to the default folders: found again.
    EXPECT_NE(PdfPageReader::shared(nullptr), nullptr);
}

TEST(LoadableModuleTest, ARecognizerWithoutItsEngineFailsAndIgnoresFeeds)
{
    if (!QFileInfo(PocketSphinxRecognizer::defaultModelDirectory()).isDir())
        GTEST_SKIP() << "no speech model installed";
    ModuleFolder folder;
    PocketSphinxRecognizer recognizer;
    QObject context;
    QString failure;
    bool ready = false;
    int results = 0;
    QObject::connect(&recognizer, &SpeechRecognizer::failed, &context, [&](const QString &reason) { failure = reason; });
    QObject::connect(&recognizer, &SpeechRecognizer::ready, &context, [&] { ready = true; });
    QObject::connect(&recognizer, &SpeechRecognizer::finalResult, &context, [&] { ++results; });
    recognizer.feed24k(SpeechFixture::silence24k(0.5), 1);
    recognizer.endUtterance();
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return !failure.isEmpty(); }, 10s));
    EXPECT_EQ(failure, QStringLiteral("the speech engine kelvrin-sphinx.so is not installed."));
    EXPECT_FALSE(ready);
    EXPECT_EQ(results, 0);
}
