// The user's press on Add while the desktop's settings service (dconf, on the
// test's private bus) holds its answer back, as it does when it is stopped or
// swamped: the app's main loop goes on meanwhile, so the panic hide from the
// command line lands at once, and the keys are written once the service
// answers.
#include "AppDelegate.h"
#include "AppModel.h"
#include "HotkeyManager.h"
#include "HotkeySetupModel.h"
#include "HotkeySetupSection.h"
#include "NullUpdater.h"
#include "PortalHotkeyBackend.h"
#include "PrivateSettingsStore.h"
#include "SingleInstance.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

// A process stopped now and let go on release(), or at the latest after
// `longest` so that a main loop it blocks comes back.
class HeldProcess
{
public:
    HeldProcess(pid_t pid, std::chrono::milliseconds longest)
        : m_pid(pid)
    {
        ::kill(m_pid, SIGSTOP);
        m_resumer = std::thread([this, longest] {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, longest, [this] { return m_releasing; });
            ::kill(m_pid, SIGCONT);
            m_released = true;
        });
    }
    ~HeldProcess() { release(); }
    HeldProcess(const HeldProcess &) = delete;
    HeldProcess &operator=(const HeldProcess &) = delete;

    bool released() const { return m_released; }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_releasing = true;
        }
        m_wake.notify_all();
        if (m_resumer.joinable())
            m_resumer.join();
    }

private:
    pid_t m_pid;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_releasing = false;
    std::atomic<bool> m_released = false;
    std::thread m_resumer;
};

class HeldSettingsStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The store is started (and emptied) by its first use.
        PrivateSettingsStore::useAndClear();
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(QDir().mkpath(dataFolder()));
        ASSERT_TRUE(QDir().mkpath(runtimeFolder()));
        ASSERT_TRUE(QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    }

    void TearDown() override
    {
        m_app.reset();
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    QString dataFolder() const { return m_folder.filePath(QStringLiteral("data/Kelvrin")); }
    QString runtimeFolder() const { return m_folder.filePath(QStringLiteral("runtime")); }

    // The app as main() starts it on a desktop whose portal gives no keys,
    // taking actions from the command line.
    AppDelegate &launchApp()
    {
        AppDelegate::Options options;
        options.databasePath = m_folder.filePath(QStringLiteral("history.db"));
        options.secretKeyPrefix = QStringLiteral("held-settings-");
        options.startsAutomatically = false;
        options.updater = std::make_unique<NullUpdater>();
        options.hotkeys = std::make_unique<HotkeyManager>(std::make_unique<PortalHotkeyBackend>(
            QDBusConnection::sessionBus(), QStringLiteral("org.kelvrin.Test.NoShortcutsPortal")));
        m_app = std::make_unique<AppDelegate>(std::move(options));
        m_instance = std::make_unique<SingleInstance>(dataFolder(), runtimeFolder());
        m_instance->setOnActionRequested([this](HotkeyAction action) { m_app->runHotkeyAction(action); });
        EXPECT_EQ(m_instance->acquire(), SingleInstance::Outcome::Primary);
        m_app->launch();
        EXPECT_TRUE(waitUntil([&] { return m_app->hotkeys().registrationFailures().size() == 11; }, 10s));
        return *m_app;
    }

    QTemporaryDir m_folder;
    std::unique_ptr<AppDelegate> m_app;
    std::unique_ptr<SingleInstance> m_instance;
};

TEST_F(HeldSettingsStore, APanicWhileAddingTheKeysLandsAtOnceAndTheKeysAreWrittenOnceTheStoreAnswers)
{
    AppDelegate &app = launchApp();
    HotkeySetupModel &setup = app.hotkeySetup();
    HotkeySetupSection section(setup);
    section.show();
    auto *add = section.findChild<QPushButton *>(QStringLiteral("desktopShortcutsButton"));
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isVisible());
    ASSERT_EQ(add->text(), QStringLiteral("Add Keys to GNOME Shortcuts"));

    const auto pid = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("ca.desrt.dconf"));
    ASSERT_TRUE(pid.isValid() && pid.value() > 0) << "the settings service runs on the test's bus";
    HeldProcess store(pid_t(pid.value()), 10s);

    add->click();
    EXPECT_FALSE(add->isEnabled()) << "one change at a time";
    EXPECT_EQ(section.findChild<QLabel *>(QStringLiteral("desktopShortcutsResult"))->text().toStdString(),
              "Changing GNOME's keyboard shortcuts…");

    QProcess command;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
    command.setProcessEnvironment(environment);
    command.setProcessChannelMode(QProcess::MergedChannels);
    command.start(QStringLiteral(KELVRIN_APP_PATH),
                  {QStringLiteral("--action"), QStringLiteral("panic"), QStringLiteral("--data-folder"), dataFolder()});
    ASSERT_TRUE(waitUntil([&] { return command.state() == QProcess::NotRunning; }, 15s));
    EXPECT_EQ(command.exitCode(), 0) << command.readAll().toStdString();
    EXPECT_TRUE(app.model().isPanicked());
    EXPECT_FALSE(store.released()) << "the panic landed while the settings store held its answer";

    store.release();
    ASSERT_TRUE(waitUntil([&] { return !setup.isBusy(); }, 30s)) << "the press's changes were written";
    EXPECT_EQ(setup.addedCount(), 11) << setup.resultText().toStdString();
    EXPECT_EQ(setup.resultText().toStdString(), "Added 11 keys to GNOME's keyboard shortcuts.");
    EXPECT_TRUE(add->isEnabled());
    EXPECT_EQ(add->text().toStdString(), "Remove Kelvrin's Keys from GNOME Shortcuts");
    const QString dump = PrivateSettingsStore::dump();
    EXPECT_EQ(dump.count(QStringLiteral("[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/kelvrin-")), 11)
        << dump.toStdString();
}

} // namespace
