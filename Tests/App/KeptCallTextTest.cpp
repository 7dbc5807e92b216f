// What a call leaves on disk, read back from the store's file, the settings
// file and the long texts kept beside it, as anyone with the user's files would read them: with "Save meeting
// minutes & transcripts" off nothing of the call, and after Delete and Clear
// All History nothing of what they deleted.
#include "AdvisoryManager.h"
#include "AppModel.h"
#include "AudioCaptureManager.h"
#include "LongTextStore.h"
#include "MeetingHistoryView.h"
#include "OverlayWindow.h"
#include "SessionControl.h"
#include "SettingsView.h"
#include "SettingsWindow.h"
#include "SqliteConnection.h"
#include "SqliteStatement.h"
#include "ShellCommands.h"
#include "ShellFixture.h"
#include "TestEnvironment.h"
#include "TranscriptionManager.h"
#include "UserDefaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTest>


using namespace std::chrono_literals;
using TestEnvironment::runTask;
using TestEnvironment::waitUntil;

namespace {

// Every value of every row of every table, read through a connection of its own.
QStringList storedTexts(const QString &path)
{
    QStringList texts;
    const std::unique_ptr<SqliteConnection> db = SqliteConnection::openFile(path);
    QStringList tables;
    SqliteStatement list = db->prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    while (list.step())
        tables << list.text(0);
    for (const QString &table : std::as_const(tables)) {
        SqliteStatement rows = db->prepare(QStringLiteral("SELECT * FROM \"%1\"").arg(table));
        while (rows.step()) {
            for (int column = 0; column < rows.columnCount(); ++column) {
                if (!rows.isNull(column))
                    texts << table + QStringLiteral(": ") + rows.text(column);
            }
        }
    }
    return texts;
}

// The bytes of a file and of the side files SQLite keeps beside it: what
// deleting left in free pages shows here.
QByteArray bytesOf(const QString &path)
{
    QByteArray bytes;
    for (const QString &name : {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal")}) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    return bytes;
}

template<typename T>
T *findWidget(const QString &name)
{
    for (QWidget *widget : QApplication::allWidgets()) {
        if (widget->objectName() == name && widget->isVisible()) {
            if (auto *found = qobject_cast<T *>(widget))
                return found;
        }
    }
    return nullptr;
}

class KeptCallText : public ShellFixture
{
protected:
    // Signed in, in the interview preset, with the expanded overlay shown.
    AppDelegate &startApp()
    {
        AppDelegate &app = makeApp();
        app.launch();
        signIn();
        app.model().setIsInterviewMode(true);
        app.model().setIsOverlayVisible(true);
        app.model().setOverlayMode(OverlayMode::expanded);
        EXPECT_TRUE(waitUntil([&] { return app.overlayWindow() && app.overlayWindow()->isVisible(); }));
        return app;
    }

    // Presses an overlay button that streams an answer, and waits for it to end.
    void press(AppDelegate &app, const char *button)
    {
        auto *found = app.overlayWindow()->findChild<QAbstractButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(found) << button;
        QSignalSpy generating(&app.advisoryManager(), &AdvisoryManager::isGeneratingChanged);
        found->click();
        ASSERT_TRUE(waitUntil([&] { return generating.count() >= 2 && !app.advisoryManager().isGenerating(); }, 20s))
            << button;
        QCoreApplication::processEvents();
    }

    // A call: the other side says the line, the user asks what to say (when
    // `ask`) and for the minutes, then stops listening (which writes the
    // minutes again).
    void call(AppDelegate &app, const QString &line, bool ask)
    {
        runTask(app.session().toggleAudioCapture());
        ASSERT_TRUE(app.audioManager().isCapturing());
        app.transcriptionManager().appendTranscript(line, QStringLiteral("Them"));
        if (ask)
            press(app, "whatShouldISayButton");
        press(app, "minutesButton");
        ASSERT_TRUE(app.model().advisoryText().contains(line)) << "the minutes quote the call";
        runTask(app.session().toggleAudioCapture(), 20s);
        ASSERT_FALSE(app.audioManager().isCapturing());
    }

    SettingsView &openSettings(AppDelegate &app)
    {
        app.commands().openSettings();
        SettingsWindow *window = app.commands().settingsWindow();
        EXPECT_TRUE(window && QTest::qWaitForWindowExposed(window, TestEnvironment::windowExposeTimeoutMs));
        return *qobject_cast<SettingsView *>(window->page());
    }

    // Where anything of `text` is kept: the store's rows, the store file's
    // bytes, the settings file and the long texts beside it.
    QStringList placesHolding(const QString &text)
    {
        QStringList places;
        for (const QString &row : storedTexts(m_databasePath)) {
            if (row.contains(text))
                places << row.left(200);
        }
        if (bytesOf(m_databasePath).contains(text.toUtf8()))
            places << QStringLiteral("the bytes of the store's file");
        UserDefaults::standard().sync();
        QFile settings(UserDefaults::standard().filePath());
        if (settings.open(QIODevice::ReadOnly) && QString::fromUtf8(settings.readAll()).contains(text))
            places << QStringLiteral("the settings file");
        // The long texts (the minutes among them) live in files of their own.
        const QDir texts(LongTextStore::forSettings(UserDefaults::standard().filePath())->folder());
        for (const QString &name : texts.entryList(QDir::Files | QDir::Hidden)) {
            QFile file(texts.filePath(name));
            if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text))
                places << QStringLiteral("the stored text ") + name;
        }
        return places;
    }

    ::testing::AssertionResult keptNowhere(const QString &text)
    {
        const QStringList places = placesHolding(text);
        if (places.isEmpty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << text.toStdString() << " is kept in:\n  "
                                             << places.join(QStringLiteral("\n  ")).toStdString();
    }
};

} // namespace

TEST_F(KeptCallText, WithSavingOffNothingOfTheCallIsWrittenAnywhere)
{
    if (!hasTestAudio())
        GTEST_SKIP() << "needs the test audio server";
    AppDelegate &app = startApp();
    SettingsView &settings = openSettings(app);
    auto *saving = settings.findChild<QCheckBox *>(QStringLiteral("retentionToggle"));
    ASSERT_TRUE(saving && saving->isChecked());
    saving->click();
    const QString caption = settings.findChild<QLabel *>(QStringLiteral("retentionCaption"))->text();
    EXPECT_TRUE(caption.startsWith(QStringLiteral("New calls will not be saved."))) << caption.toStdString();

    const QString line = QStringLiteral("Our launch code word is AZURE-PELICAN, keep it quiet?");
    call(app, line, true);
    // Asked for once more after the call, as the hot key does.
    runTask(app.session().generateMeetingSummary(), 20s);
    EXPECT_TRUE(app.model().meetingMinutes().contains(QStringLiteral("AZURE-PELICAN")))
        << "the minutes are there while the app runs";

    EXPECT_TRUE(keptNowhere(QStringLiteral("AZURE-PELICAN")));
    EXPECT_TRUE(keptNowhere(QStringLiteral("Meeting minutes")));
}

TEST_F(KeptCallText, DeleteAndClearAllLeaveNoCopyOfWhatTheyDeleted)
{
    if (!hasTestAudio())
        GTEST_SKIP() << "needs the test audio server";
    AppDelegate &app = startApp();
    // Minutes only: an interview answer is kept by the rules of its own (it
    // goes with its job description).
    call(app, QStringLiteral("The first budget is ORCHID-SEVEN, right?"), false);
    call(app, QStringLiteral("The second deadline is MAGENTA-NINE, right?"), false);
    ASSERT_FALSE(placesHolding(QStringLiteral("MAGENTA-NINE")).isEmpty()) << "the calls are saved";

    SettingsView &settings = openSettings(app);
    settings.findChild<QAbstractButton *>(QStringLiteral("manageHistoryButton"))->click();
    auto *history = findWidget<MeetingHistoryView>(QStringLiteral("meetingHistory"));
    ASSERT_TRUE(history);
    auto *list = history->findChild<QListView *>(QStringLiteral("meetingList"));
    ASSERT_EQ(list->model()->rowCount(), 2);

    // The newest meeting, whose minutes are also the app's last minutes.
    list->setCurrentIndex(list->model()->index(0, 0));
    ASSERT_TRUE(waitUntil([&] { return history->findChild<QWidget *>(QStringLiteral("loadedPage"))->isVisible(); }));
    history->findChild<QAbstractButton *>(QStringLiteral("deleteButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 1; }));
    EXPECT_TRUE(keptNowhere(QStringLiteral("MAGENTA-NINE")));
    EXPECT_FALSE(placesHolding(QStringLiteral("ORCHID-SEVEN")).isEmpty()) << "the other meeting stays";

    history->findChild<QAbstractButton *>(QStringLiteral("clearAllButton"))->click();
    QAbstractButton *confirm = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (confirm = findWidget<QAbstractButton>(QStringLiteral("deleteAllButton"))); }));
    confirm->click();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 0; }));
    EXPECT_TRUE(keptNowhere(QStringLiteral("ORCHID-SEVEN")));
    EXPECT_TRUE(keptNowhere(QStringLiteral("Meeting minutes")));
    EXPECT_TRUE(app.model().meetingMinutes().isEmpty());
}
