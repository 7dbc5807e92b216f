#include "UserDefaults.h"

#include "TranscriptRetention.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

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
    first.setValue(QStringLiteral("key"), QStringLiteral("value"));
    EXPECT_EQ(second.string(QStringLiteral("key")), QStringLiteral("value"));
    second.remove(QStringLiteral("key"));
    EXPECT_FALSE(first.contains(QStringLiteral("key")));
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
