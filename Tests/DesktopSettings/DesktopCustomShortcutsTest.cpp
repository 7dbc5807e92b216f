#include "DesktopCustomShortcuts.h"
#include "HotkeyTable.h"
#include "PrivateSettingsStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

using Desktop = DesktopCustomShortcuts::Desktop;

using PrivateSettingsStore::run;

QString gsettings(const QStringList &arguments)
{
    return run(QStringLiteral("gsettings"), arguments);
}

// What each desktop keeps where, as its own tools spell it.
struct DesktopCase
{
    Desktop desktop;
    const char *label;
    QString entrySchema;
    QString folder;
    QString commandKey;
    bool bindingIsList;
    // The list of entries ("" when the desktop lists the folder itself).
    QString listSchema;
    QString listKey;
    bool listHoldsPaths;
    // One of the desktop's own shortcuts that the test binds to Ctrl+Alt+U.
    QString builtInSchema;
    QString builtInKey;
    bool builtInIsList;
    QString builtInSummary;
};

std::ostream &operator<<(std::ostream &out, const DesktopCase &desktop)
{
    return out << desktop.label;
}

const DesktopCase kGnome{Desktop::Gnome,
                         "GNOME",
                         QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding"),
                         QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/"),
                         QStringLiteral("command"),
                         false,
                         QStringLiteral("org.gnome.settings-daemon.plugins.media-keys"),
                         QStringLiteral("custom-keybindings"),
                         true,
                         QStringLiteral("org.gnome.desktop.wm.keybindings"),
                         QStringLiteral("minimize"),
                         true,
                         QStringLiteral("Minimize window")};
const DesktopCase kMate{Desktop::Mate,
                        "MATE",
                        QStringLiteral("org.mate.control-center.keybinding"),
                        QStringLiteral("/org/mate/desktop/keybindings/"),
                        QStringLiteral("action"),
                        false,
                        QString(),
                        QString(),
                        false,
                        QStringLiteral("org.mate.SettingsDaemon.plugins.media-keys"),
                        QStringLiteral("screensaver"),
                        false,
                        QStringLiteral("Lock screen")};
const DesktopCase kCinnamon{Desktop::Cinnamon,
                            "Cinnamon",
                            QStringLiteral("org.cinnamon.desktop.keybindings.custom-keybinding"),
                            QStringLiteral("/org/cinnamon/desktop/keybindings/custom-keybindings/"),
                            QStringLiteral("command"),
                            true,
                            QStringLiteral("org.cinnamon.desktop.keybindings"),
                            QStringLiteral("custom-list"),
                            false,
                            QStringLiteral("org.cinnamon.desktop.keybindings.wm"),
                            QStringLiteral("minimize"),
                            true,
                            QStringLiteral("Minimize window")};

class DesktopCustomShortcutsTest : public ::testing::TestWithParam<DesktopCase>
{
protected:
    void SetUp() override
    {
        // Every test starts from the desktop's defaults.
        PrivateSettingsStore::useAndClear();
        store = DesktopCustomShortcuts::forDesktop(GetParam().desktop);
        ASSERT_NE(store, nullptr) << "the desktop's settings schemas are installed";
    }

    QString entryPath(const QString &name) const { return GetParam().folder + name + QLatin1Char('/'); }

    QString read(const QString &name, const QString &key) const
    {
        return gsettings({QStringLiteral("get"), GetParam().entrySchema + QLatin1Char(':') + entryPath(name), key});
    }

    QString bindingLiteral(const QString &accelerator) const
    {
        return GetParam().bindingIsList ? QStringLiteral("['%1']").arg(accelerator)
                                        : QStringLiteral("'%1'").arg(accelerator);
    }

    // A shortcut the user made in the desktop's keyboard settings.
    void addUserShortcut(const QString &name, const QString &title, const QString &command,
                         const QString &accelerator) const
    {
        const QString where = GetParam().entrySchema + QLatin1Char(':') + entryPath(name);
        gsettings({QStringLiteral("set"), where, QStringLiteral("name"), title});
        gsettings({QStringLiteral("set"), where, GetParam().commandKey, command});
        gsettings({QStringLiteral("set"), where, QStringLiteral("binding"), bindingLiteral(accelerator)});
        if (!GetParam().listSchema.isEmpty()) {
            QStringList items = listItems();
            items.append(GetParam().listHoldsPaths ? entryPath(name) : name);
            setList(items);
        }
    }

    QStringList listItems() const
    {
        const QString raw = gsettings({QStringLiteral("get"), GetParam().listSchema, GetParam().listKey});
        QStringList items;
        static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
        for (auto it = quoted.globalMatch(raw); it.hasNext();)
            items.append(it.next().captured(1));
        return items;
    }

    void setList(const QStringList &items) const
    {
        QStringList quoted;
        for (const QString &item : items)
            quoted.append(QLatin1Char('\'') + item + QLatin1Char('\''));
        gsettings({QStringLiteral("set"), GetParam().listSchema, GetParam().listKey,
                   QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']')});
    }

    // The folders under the desktop's custom shortcuts, as dconf holds them.
    QStringList folders() const
    {
        return run(QStringLiteral("dconf"), {QStringLiteral("list"), GetParam().folder})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static QList<DesktopCustomShortcuts::Shortcut> appShortcuts()
    {
        QList<DesktopCustomShortcuts::Shortcut> list;
        for (const HotkeyBinding &binding : HotkeyTable::bindings()) {
            list.append({binding.commandName, QStringLiteral("Kelvrin: ") + binding.description,
                         binding.desktopAccelerator(), QStringLiteral("'/opt/My Apps/kelvrin' --action ") + binding.commandName});
        }
        return list;
    }

    std::unique_ptr<DesktopCustomShortcuts> store;
};

TEST_P(DesktopCustomShortcutsTest, AddsEveryFreeKeyOnceAndTheDesktopReadsThemBack)
{
    addUserShortcut(QStringLiteral("custom0"), QStringLiteral("Terminal"), QStringLiteral("x-terminal-emulator"),
                    QStringLiteral("<Primary><Alt>t"));

    const auto result = store->add(appShortcuts());
    EXPECT_FALSE(result.error.has_value()) << result.error.value_or(QString()).toStdString();
    EXPECT_EQ(result.added.size(), 11);
    EXPECT_TRUE(result.taken.isEmpty());

    // Read back by the desktop's own tool, as its settings daemon would.
    for (const HotkeyBinding &binding : HotkeyTable::bindings()) {
        SCOPED_TRACE(binding.commandName.toStdString());
        const QString name = DesktopCustomShortcuts::entryPrefix() + binding.commandName;
        EXPECT_EQ(read(name, GetParam().commandKey),
                  QStringLiteral("\"'/opt/My Apps/kelvrin' --action %1\"").arg(binding.commandName));
        EXPECT_EQ(read(name, QStringLiteral("binding")), bindingLiteral(binding.desktopAccelerator()));
        EXPECT_EQ(read(name, QStringLiteral("name")), QStringLiteral("'Kelvrin: %1'").arg(binding.description));
    }
    EXPECT_EQ(read(QStringLiteral("custom0"), QStringLiteral("name")), QStringLiteral("'Terminal'"));
    if (!GetParam().listSchema.isEmpty()) {
        const QStringList items = listItems();
        EXPECT_EQ(items.size(), 12);
        EXPECT_EQ(items.first(), GetParam().listHoldsPaths ? entryPath(QStringLiteral("custom0")) : QStringLiteral("custom0"));
        EXPECT_TRUE(items.contains(GetParam().listHoldsPaths ? entryPath(QStringLiteral("kelvrin-panic"))
                                                             : QStringLiteral("kelvrin-panic")));
    }

    // A second press adds nothing twice.
    const auto again = store->add(appShortcuts());
    EXPECT_TRUE(again.added.isEmpty());
    EXPECT_EQ(again.alreadyPresent.size(), 11);
    if (!GetParam().listSchema.isEmpty()) {
        EXPECT_EQ(listItems().size(), 12);
    }
    EXPECT_EQ(store->addedIds().size(), 11);
}

TEST_P(DesktopCustomShortcutsTest, KeyTheDesktopUsesIsReportedAndLeftAlone)
{
    addUserShortcut(QStringLiteral("custom0"), QStringLiteral("Screen recorder"), QStringLiteral("recorder --toggle"),
                    QStringLiteral("<Primary><Alt>E"));
    const DesktopCase &desktop = GetParam();
    gsettings({QStringLiteral("set"), desktop.builtInSchema, desktop.builtInKey,
               desktop.builtInIsList ? QStringLiteral("['<Ctrl><Alt>u']") : QStringLiteral("'<Ctrl><Alt>u'")});

    const auto result = store->add(appShortcuts());
    EXPECT_FALSE(result.error.has_value());
    EXPECT_EQ(result.added.size(), 9);
    ASSERT_EQ(result.taken.size(), 2);
    EXPECT_EQ(result.taken[0].id, QStringLiteral("panic"));
    EXPECT_EQ(result.taken[0].usedBy, QStringLiteral("Screen recorder"));
    EXPECT_EQ(result.taken[1].id, QStringLiteral("click-through"));
    EXPECT_EQ(result.taken[1].usedBy, desktop.builtInSummary);

    // The user's shortcut keeps its key and command; ours for those keys is not written.
    EXPECT_EQ(read(QStringLiteral("custom0"), QStringLiteral("binding")), bindingLiteral(QStringLiteral("<Primary><Alt>E")));
    EXPECT_EQ(read(QStringLiteral("custom0"), desktop.commandKey), QStringLiteral("'recorder --toggle'"));
    EXPECT_FALSE(folders().contains(QStringLiteral("kelvrin-panic/")));
    EXPECT_FALSE(folders().contains(QStringLiteral("kelvrin-click-through/")));
    EXPECT_FALSE(store->addedIds().contains(QStringLiteral("panic")));
}

TEST_P(DesktopCustomShortcutsTest, RemovalTakesExactlyWhatWasAdded)
{
    addUserShortcut(QStringLiteral("custom0"), QStringLiteral("Terminal"), QStringLiteral("x-terminal-emulator"),
                    QStringLiteral("<Primary><Alt>t"));
    ASSERT_EQ(store->add(appShortcuts()).added.size(), 11);
    // The user goes on adding shortcuts of their own meanwhile.
    addUserShortcut(QStringLiteral("custom1"), QStringLiteral("Files"), QStringLiteral("nautilus"),
                    QStringLiteral("<Super>f"));

    const auto removal = store->removeAdded(appShortcuts());
    EXPECT_FALSE(removal.error.has_value());
    EXPECT_EQ(removal.removed.size(), 11);
    EXPECT_TRUE(removal.usersOwn.isEmpty());
    EXPECT_TRUE(store->addedIds().isEmpty());

    EXPECT_EQ(folders(), (QStringList{QStringLiteral("custom0/"), QStringLiteral("custom1/")}));
    if (!GetParam().listSchema.isEmpty()) {
        const QStringList expected = GetParam().listHoldsPaths
            ? QStringList{entryPath(QStringLiteral("custom0")), entryPath(QStringLiteral("custom1"))}
            : QStringList{QStringLiteral("custom0"), QStringLiteral("custom1")};
        EXPECT_EQ(listItems(), expected);
    }
    EXPECT_EQ(read(QStringLiteral("custom1"), QStringLiteral("name")), QStringLiteral("'Files'"));

    // Nothing of ours left: another press removes nothing.
    EXPECT_TRUE(store->removeAdded(appShortcuts()).removed.isEmpty());
}

// The user makes Kelvrin's minutes entry their own (another command on
// another key): neither a removal nor a later press of Add touches it, and
// the desktop's list never names it twice.
TEST_P(DesktopCustomShortcutsTest, AnEntryTheUserMadeTheirOwnIsNeverWrittenOverNorListedTwice)
{
    ASSERT_EQ(store->add(appShortcuts()).added.size(), 11);
    const DesktopCase &desktop = GetParam();
    const QString minutes = DesktopCustomShortcuts::entryPrefix() + QStringLiteral("minutes");
    const QString where = desktop.entrySchema + QLatin1Char(':') + entryPath(minutes);
    gsettings({QStringLiteral("set"), where, QStringLiteral("name"), QStringLiteral("My notes")});
    gsettings({QStringLiteral("set"), where, desktop.commandKey, QStringLiteral("my-notes --new")});
    gsettings({QStringLiteral("set"), where, QStringLiteral("binding"), bindingLiteral(QStringLiteral("<Super>s"))});
    const auto usersEntryIsIntact = [&] {
        EXPECT_EQ(read(minutes, QStringLiteral("name")).toStdString(), "'My notes'");
        EXPECT_EQ(read(minutes, desktop.commandKey).toStdString(), "'my-notes --new'");
        EXPECT_EQ(read(minutes, QStringLiteral("binding")).toStdString(), bindingLiteral(QStringLiteral("<Super>s")).toStdString());
        EXPECT_TRUE(folders().contains(minutes + QLatin1Char('/')));
        if (!desktop.listSchema.isEmpty()) {
            const QStringList items = listItems();
            EXPECT_EQ(items.count(desktop.listHoldsPaths ? entryPath(minutes) : minutes), 1) << items.join(' ').toStdString();
            EXPECT_EQ(QSet<QString>(items.cbegin(), items.cend()).size(), items.size()) << items.join(' ').toStdString();
        }
    };

    EXPECT_EQ(store->removeAdded(appShortcuts()).removed.size(), 10);
    usersEntryIsIntact();

    const auto again = store->add(appShortcuts());
    EXPECT_EQ(again.added.size(), 10);
    EXPECT_FALSE(again.added.contains(QStringLiteral("minutes")));
    usersEntryIsIntact();
    EXPECT_FALSE(store->addedIds().contains(QStringLiteral("minutes")));

    // A third press finds everything in place and adds nothing.
    EXPECT_TRUE(store->add(appShortcuts()).added.isEmpty());
    usersEntryIsIntact();

    EXPECT_EQ(store->removeAdded(appShortcuts()).removed.size(), 10);
    usersEntryIsIntact();
}

// The user moved Kelvrin's entry for the panic key to a key of their own in
// the desktop's keyboard settings (its command still Kelvrin's): the entry
// is theirs now. Removal leaves it with their key and says so; the others go.
TEST_P(DesktopCustomShortcutsTest, RemovalLeavesAnEntryTheUserMovedToAKeyOfTheirOwn)
{
    ASSERT_EQ(store->add(appShortcuts()).added.size(), 11);
    const DesktopCase &desktop = GetParam();
    const QString panic = DesktopCustomShortcuts::entryPrefix() + QStringLiteral("panic");
    const QString where = desktop.entrySchema + QLatin1Char(':') + entryPath(panic);
    gsettings({QStringLiteral("set"), where, QStringLiteral("binding"), bindingLiteral(QStringLiteral("<Super>Escape"))});
    // Another spelling of the very key the app gave: still the app's.
    const QString minutes = DesktopCustomShortcuts::entryPrefix() + QStringLiteral("minutes");
    gsettings({QStringLiteral("set"), desktop.entrySchema + QLatin1Char(':') + entryPath(minutes), QStringLiteral("binding"),
               bindingLiteral(QStringLiteral("<Primary><Alt>S"))});

    const auto removal = store->removeAdded(appShortcuts());
    EXPECT_FALSE(removal.error.has_value()) << removal.error.value_or(QString()).toStdString();
    EXPECT_EQ(removal.removed.size(), 10);
    EXPECT_TRUE(removal.removed.contains(QStringLiteral("minutes")));
    EXPECT_EQ(removal.usersOwn, QStringList{QStringLiteral("panic")});
    EXPECT_EQ(store->addedIds(), QStringList{QStringLiteral("panic")});
    EXPECT_EQ(read(panic, QStringLiteral("binding")), bindingLiteral(QStringLiteral("<Super>Escape")));
    if (!desktop.listSchema.isEmpty()) {
        EXPECT_EQ(listItems(), QStringList{desktop.listHoldsPaths ? entryPath(panic) : panic});
    }
}

// A process that reads the settings store's file under another settings
// folder than the desktop's service writes (started with another
// XDG_CONFIG_HOME) sees none of the desktop's shortcuts. Adding or removing
// from that view would write the desktop's list without the user's own
// entries: it changes nothing and says why.
TEST_P(DesktopCustomShortcutsTest, AProcessThatReadsAnotherCopyOfTheStoreChangesNothing)
{
    addUserShortcut(QStringLiteral("custom0"), QStringLiteral("Terminal"), QStringLiteral("x-terminal-emulator"),
                    QStringLiteral("<Primary><Alt>t"));
    const QString before = PrivateSettingsStore::dump();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    for (const char *change : {"add", "remove"}) {
        SCOPED_TRACE(change);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The test program's start points XDG_CONFIG_HOME into this folder.
        environment.insert(QStringLiteral("KELVRIN_TEST_TMP"), elsewhere.path());
        environment.insert(QStringLiteral("KELVRIN_TEST_CHANGE_FROM_ANOTHER_COPY"),
                           QString::fromLatin1(GetParam().label) + QLatin1Char(' ') + QString::fromLatin1(change));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=DesktopCustomShortcutsFromAnotherCopy.*")});
        ASSERT_TRUE(child.waitForFinished(60'000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        EXPECT_EQ(PrivateSettingsStore::dump().toStdString(), before.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopCustomShortcutsTest, ::testing::Values(kGnome, kMate, kCinnamon),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(DesktopAccelerator, SpellingsOfOneKeyAreTheSameKey)
{
    struct Row
    {
        const char *a;
        const char *b;
        bool same;
    };
    const Row rows[] = {
        {"<Control><Alt>e", "<Primary><Alt>E", true},
        {"<Ctrl><Alt>Return", "<Alt><Control>return", true},
        {"<Control><Alt>e", "<Control><Alt><Shift>e", false},
        {"<Control><Alt>e", "<Super>e", false},
        {"<Control><Alt>7", "<Control><Mod1>7", true},
        {"<Control><Alt>e", "disabled", false},
        {"", "", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.a) + " / " + row.b);
        EXPECT_EQ(DesktopCustomShortcuts::sameAccelerator(QString::fromLatin1(row.a), QString::fromLatin1(row.b)),
                  row.same);
    }
}

// The key as the app's key caps name keys, whatever the spelling.
TEST(DesktopAccelerator, KeysAreNamedAsTheKeyCapsNameThem)
{
    const std::pair<const char *, const char *> rows[] = {
        {"<Primary><Alt>a", "Ctrl+Alt+A"},
        {"<Alt><Control>Return", "Ctrl+Alt+Return"},
        {"<Super>Escape", "Super+Escape"},
        {"<Control><Shift>period", "Ctrl+Shift+."},
        {"<Control><Alt>F5", "Ctrl+Alt+F5"},
        {"<Mod1>7", "Alt+7"},
        {"disabled", ""},
        {"", ""},
    };
    for (const auto &[accelerator, keycap] : rows) {
        SCOPED_TRACE(accelerator);
        EXPECT_EQ(DesktopCustomShortcuts::keycapOf(QString::fromLatin1(accelerator)), QString::fromUtf8(keycap));
    }
}

TEST(DesktopAccelerator, SessionNamesMapToTheirDesktop)
{
    EXPECT_EQ(DesktopCustomShortcuts::desktopFromSessionName("ubuntu:GNOME"), Desktop::Gnome);
    EXPECT_EQ(DesktopCustomShortcuts::desktopFromSessionName("GNOME-Classic:GNOME"), Desktop::Gnome);
    EXPECT_EQ(DesktopCustomShortcuts::desktopFromSessionName("X-Cinnamon"), Desktop::Cinnamon);
    EXPECT_EQ(DesktopCustomShortcuts::desktopFromSessionName("MATE"), Desktop::Mate);
    EXPECT_EQ(DesktopCustomShortcuts::desktopFromSessionName("KDE"), std::nullopt);
    EXPECT_EQ(DesktopCustomShortcuts::desktopFromSessionName("sway"), std::nullopt);
    EXPECT_EQ(DesktopCustomShortcuts::desktopFromSessionName(""), std::nullopt);
}

} // namespace

// The other process of AProcessThatReadsAnotherCopyOfTheStoreChangesNothing;
// run alone, it has nothing to do.
TEST(DesktopCustomShortcutsFromAnotherCopy, ChangesNothingAndSaysWhy)
{
    const QStringList task = qEnvironmentVariable("KELVRIN_TEST_CHANGE_FROM_ANOTHER_COPY").split(QLatin1Char(' '));
    if (task.size() != 2)
        GTEST_SKIP() << "started by another test";
    const QHash<QString, Desktop> desktops = {{QStringLiteral("GNOME"), Desktop::Gnome},
                                              {QStringLiteral("MATE"), Desktop::Mate},
                                              {QStringLiteral("Cinnamon"), Desktop::Cinnamon}};
    const auto store = DesktopCustomShortcuts::forDesktop(desktops.value(task.first()));
    ASSERT_NE(store, nullptr);
    if (task.last() == QLatin1String("add")) {
        QList<DesktopCustomShortcuts::Shortcut> shortcuts;
        for (const HotkeyBinding &binding : HotkeyTable::bindings())
            shortcuts.append({binding.commandName, QStringLiteral("Kelvrin: ") + binding.description,
                              binding.desktopAccelerator(), QStringLiteral("/usr/bin/kelvrin --action ") + binding.commandName});
        const auto result = store->add(shortcuts);
        EXPECT_TRUE(result.added.isEmpty());
        ASSERT_TRUE(result.error.has_value());
        EXPECT_TRUE(result.error->contains(QStringLiteral("changed nothing"))) << result.error->toStdString();
    } else {
        const auto removal = store->removeAdded({});
        EXPECT_TRUE(removal.removed.isEmpty());
        ASSERT_TRUE(removal.error.has_value());
        EXPECT_TRUE(removal.error->contains(QStringLiteral("changed nothing"))) << removal.error->toStdString();
    }
}
