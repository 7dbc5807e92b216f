#include "UserDefaults.h"

#include "TestEnvironment.h"
#include "TranscriptRetention.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

class UserDefaultsTest : public ::testing::Test
{
protected:
    QString path(const QString &name = QStringLiteral("store.ini")) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(UserDefaultsTest, StandardStoreIsNamedForTheAppUnderTheConfigHome)
{
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    EXPECT_EQ(UserDefaults::standard().filePath(), configHome + QStringLiteral("/com.kelvrin.app.ini"));
    EXPECT_EQ(UserDefaults::pathForDomain(UserDefaults::legacyDomain()), configHome + QStringLiteral("/com.bramblewick.app.ini"));
}

TEST_F(UserDefaultsTest, TypedReadersAcceptWhatIniGivesBack)
{
    {
        UserDefaults writer(path());
        writer.setValue(QStringLiteral("depth"), 5);
        writer.setValue(QStringLiteral("flag"), true);
        writer.setValue(QStringLiteral("off"), false);
        writer.setValue(QStringLiteral("name"), QStringLiteral("sales"));
        writer.sync();
    }
    // A fresh store reads the file back, where every value is text.
    UserDefaults reader(path());
    EXPECT_EQ(reader.object(QStringLiteral("depth")), QVariant(QStringLiteral("5")));
    EXPECT_EQ(reader.integer(QStringLiteral("depth")), 5);
    EXPECT_TRUE(reader.boolValue(QStringLiteral("flag")));
    EXPECT_FALSE(reader.boolValue(QStringLiteral("off")));
    EXPECT_TRUE(reader.contains(QStringLiteral("off")));
    EXPECT_EQ(reader.integer(QStringLiteral("flag")), 1);
    EXPECT_EQ(reader.string(QStringLiteral("depth")), QStringLiteral("5"));
    EXPECT_EQ(reader.string(QStringLiteral("name")), QStringLiteral("sales"));
    EXPECT_FALSE(reader.string(QStringLiteral("missing")).has_value());
    EXPECT_FALSE(reader.boolValue(QStringLiteral("missing")));
    EXPECT_EQ(reader.integer(QStringLiteral("missing")), 0);
}

TEST_F(UserDefaultsTest, TextFormsOfNumbersAndFlags)
{
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\n"
               "a=-4\nb= 7 \nc=2.9\nd=YES\ne=TRUE\nf=0\ng=no\nh=words\ni=1e3\nj=\n");
    file.close();
    UserDefaults defaults(path());
    struct Case { const char *key; qint64 integer; bool flag; };
    const Case cases[] = {
        {"a", -4, true}, {"b", 7, true}, {"c", 2, true}, {"d", 0, true}, {"e", 1, true},
        {"f", 0, false}, {"g", 0, false}, {"h", 0, false}, {"i", 1000, true}, {"j", 0, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(defaults.integer(QString::fromLatin1(c.key)), c.integer) << c.key;
        EXPECT_EQ(defaults.boolValue(QString::fromLatin1(c.key)), c.flag) << c.key;
    }
}

TEST_F(UserDefaultsTest, TextsSurviveTheIniFileUnchanged)
{
    const QString texts[] = {
        QStringLiteral("Senior Engineer, Security; Remote = yes"),
        QStringLiteral("line one\nline two\n\n\"quoted\" and \\backslash"),
        QStringLiteral("@Variant(not really)"),
        QStringLiteral("  padded  "),
        QStringLiteral("Grüße 🔐 日本語"),
        QStringLiteral("a,b,c"),
        QString(),
    };
    {
        UserDefaults writer(path());
        for (int i = 0; i < int(std::size(texts)); ++i)
            writer.setValue(QStringLiteral("text%1").arg(i), texts[i]);
        writer.setValue(QStringLiteral("NSWindow Frame OverlayPanelFrame"), QStringLiteral("10 20 300 400"));
        writer.setValue(QStringLiteral("presetPersonaOverride.sales"), QStringLiteral("persona"));
        writer.sync();
    }
    UserDefaults reader(path());
    for (int i = 0; i < int(std::size(texts)); ++i)
        EXPECT_EQ(reader.string(QStringLiteral("text%1").arg(i)), texts[i]) << i;
    EXPECT_EQ(reader.string(QStringLiteral("NSWindow Frame OverlayPanelFrame")), QStringLiteral("10 20 300 400"));
    EXPECT_EQ(reader.string(QStringLiteral("presetPersonaOverride.sales")), QStringLiteral("persona"));
}

TEST_F(UserDefaultsTest, ChangesAreSharedAndRemovable)
{
    UserDefaults first(path());
    UserDefaults second(path());
    // A small setting, and a long text kept apart.
    for (const QString &key : {QStringLiteral("key"), QStringLiteral("resumeContent")}) {
        first.setValue(key, QStringLiteral("value"));
        EXPECT_EQ(second.string(key), QStringLiteral("value")) << key.toStdString();
        second.remove(key);
        EXPECT_FALSE(first.contains(key)) << key.toStdString();
    }
}

TEST(TranscriptRetentionTest, OnUntilSwitchedOff)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("d.ini")));
    EXPECT_TRUE(TranscriptRetention::isEnabled(defaults));
    defaults.setValue(TranscriptRetention::key(), false);
    EXPECT_FALSE(TranscriptRetention::isEnabled(defaults));
    defaults.sync();
    EXPECT_FALSE(TranscriptRetention::isEnabled(UserDefaults(dir.filePath(QStringLiteral("d.ini")))));
    defaults.setValue(TranscriptRetention::key(), QStringLiteral("true"));
    EXPECT_TRUE(TranscriptRetention::isEnabled(defaults));
    EXPECT_EQ(TranscriptRetention::key(), QStringLiteral("transcriptRetentionEnabled"));
}

namespace {

struct FileStamp
{
    quint64 inode = 0;
    QDateTime modified;
    qint64 size = -1;
    bool operator==(const FileStamp &other) const = default;
};

FileStamp stampOf(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {quint64(status.st_ino), QFileInfo(path).lastModified(), qint64(status.st_size)};
}

QString contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// A keystroke in one editor stores its own text and nothing else: the long
// texts each live in a file of their own, written at once on a thread of the
// store's own, so the text is on disk a moment later, before any sync, while
// the settings file and the other texts are left as they were.
TEST_F(UserDefaultsTest, ALongTextIsWrittenAloneAndAtOnce)
{
    UserDefaults defaults(path());
    const QString resume = QStringLiteral("Led incident response for 40 sites.\n").repeated(50000);
    defaults.setValue(QStringLiteral("resumeContent"), resume);
    defaults.setValue(QStringLiteral("overlayMode"), QStringLiteral("pill"));
    defaults.sync();
    const QString resumeFile = m_dir.filePath(QStringLiteral("store.texts/resumeContent.txt"));
    ASSERT_EQ(contentsOf(resumeFile), resume);
    const FileStamp settingsBefore = stampOf(path());
    const FileStamp resumeBefore = stampOf(resumeFile);
    ASSERT_NE(settingsBefore.inode, 0u);

    const QString intelFile = m_dir.filePath(QStringLiteral("store.texts/companyIntel.txt"));
    for (const QString &typed : {QStringLiteral("S"), QStringLiteral("Se"), QStringLiteral("Ser")}) {
        defaults.setValue(QStringLiteral("companyIntel"), typed);
        EXPECT_TRUE(TestEnvironment::waitUntil([&] { return contentsOf(intelFile) == typed; }))
            << "on disk without a sync: " << typed.toStdString();
    }
    EXPECT_EQ(stampOf(path()), settingsBefore) << "the settings file was rewritten";
    EXPECT_EQ(stampOf(resumeFile), resumeBefore) << "the resume was rewritten";
    // Owner-only, as every file of the app.
    EXPECT_EQ(QFileInfo(intelFile).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(UserDefaults(path()).string(QStringLiteral("companyIntel")), QStringLiteral("Ser"));
}

// A store written by an older version keeps its long texts in the settings
// file: they read from there, under the same keys, until they move into
// files of their own, whole, and only then leave the settings file.
TEST_F(UserDefaultsTest, LongTextsOfAnOlderStoreReadAndMoveApart)
{
    const QStringList texts = {
        QStringLiteral("Senior Engineer, Security; Remote = yes"),
        QStringLiteral("line one\nline two\n\n\"quoted\" and \\backslash"),
        QStringLiteral("Grüße 🔐 日本語"),
        QString(),
    };
    const QStringList keys = {QStringLiteral("jobDescription"), QStringLiteral("resumeContent"),
                              QStringLiteral("companyIntel"), QStringLiteral("meetingMinutes")};
    {
        QSettings older(path(), QSettings::IniFormat);
        for (int i = 0; i < keys.size(); ++i)
            older.setValue(keys.at(i), texts.at(i));
        older.setValue(QStringLiteral("overlayMode"), QStringLiteral("pill"));
    }
    UserDefaults defaults(path());
    for (int i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(defaults.contains(keys.at(i))) << keys.at(i).toStdString();
        EXPECT_EQ(defaults.string(keys.at(i)), texts.at(i)) << keys.at(i).toStdString();
    }

    defaults.moveLongTextsApart();
    defaults.sync();
    const QStringList left = QSettings(path(), QSettings::IniFormat).allKeys();
    EXPECT_EQ(left, QStringList{QStringLiteral("overlayMode")});
    UserDefaults reopened(path());
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(reopened.string(keys.at(i)), texts.at(i)) << keys.at(i).toStdString();

    // Removed and cleared like every setting.
    reopened.remove(QStringLiteral("resumeContent"));
    EXPECT_FALSE(reopened.contains(QStringLiteral("resumeContent")));
    reopened.clear();
    reopened.sync();
    EXPECT_FALSE(UserDefaults(path()).contains(QStringLiteral("jobDescription")));
    EXPECT_TRUE(QDir(m_dir.filePath(QStringLiteral("store.texts"))).entryList(QDir::Files).isEmpty());
}
