#include "Account.h"
#include "AccountNotifier.h"
#include "AppModel.h"
#include "DatabaseManager.h"
#include "ManualWallClock.h"
#include "EditorTextShape.h"
#include "MeetingHistoryView.h"
#include "MeetingListModel.h"
#include "OverlaySettings.h"
#include "QtPrinters.h"
#include "StealthWindowAccessor.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include <sys/fsuid.h>
#include <unistd.h>

using TestEnvironment::waitUntil;
using Pane = MeetingHistoryModel::Pane;

namespace {

const QDateTime Now = QDateTime(QDate(2026, 12, 12), QTime(15, 0), QTimeZone::utc());

// Where the widget tests leave their pictures for the developer to look at.
QString snapshotPath(const QString &name)
{
    const QString folder = QStringLiteral(KELVRIN_BINARY_DIR "/Tests/Views/snapshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

void settle()
{
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

void saveSnapshot(QWidget &widget, const QString &name)
{
    settle();
    EXPECT_TRUE(widget.grab().save(snapshotPath(name)));
}

class MeetingHistoryViewTest : public ::testing::Test
{
protected:
    MeetingHistoryViewTest()
        : m_defaults(m_dir.filePath(QStringLiteral("settings.ini")))
        , m_settings(&m_defaults)
        , m_clock(std::make_shared<ManualWallClock>(Now))
    {
        Account::install(nullptr);
        m_database = std::make_unique<DatabaseManager>(m_dir.filePath(QStringLiteral("bramblewick.db")));
    }
    ~MeetingHistoryViewTest() override
    {
        delete m_view.data();
        Account::install(nullptr);
    }

    void save(const QString &id, const QString &title, qint64 secondsAgo, const QString &minutes,
              const QString &transcript)
    {
        m_database->saveMeetingRecord({id, title, minutes, transcript, Now.addSecs(-secondsAgo)});
    }

    MeetingHistoryView &open(DatabaseManager *database = nullptr)
    {
        MeetingHistoryModel::Options options;
        options.database = database ? database : m_database.get();
        options.clock = m_clock;
        options.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        options.zone = QTimeZone::utc();
        m_view = new MeetingHistoryView(m_settings, &m_model, options);
        m_view->show();
        settle();
        return *m_view;
    }

    template<typename T = QLabel>
    T *child(const char *name) const
    {
        T *found = m_view->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QString visibleText(const char *name) const
    {
        QLabel *label = child(name);
        return label && label->isVisibleTo(m_view) ? label->text() : QString();
    }

    void selectRow(int row)
    {
        auto *list = child<QListView>("meetingList");
        list->setCurrentIndex(list->model()->index(row, 0));
    }

    QTemporaryDir m_dir;
    UserDefaults m_defaults;
    OverlaySettings m_settings;
    std::shared_ptr<ManualWallClock> m_clock;
    std::unique_ptr<DatabaseManager> m_database;
    AppModel m_model;
    QPointer<MeetingHistoryView> m_view;
};

TEST_F(MeetingHistoryViewTest, EmptyHistoryByRetentionSetting)
{
    MeetingHistoryView &view = open();
    EXPECT_EQ(view.size(), QSize(840, 560));
    EXPECT_EQ(visibleText("emptyTitle"), QStringLiteral("No meetings yet"));
    EXPECT_EQ(visibleText("placeholderLabel"), QStringLiteral("Select a meeting to view its minutes and transcript."));
    EXPECT_FALSE(child<QPushButton>("clearAllButton")->isEnabled());
    EXPECT_FALSE(child<QWidget>("degradedBanner")->isVisible());
    saveSnapshot(view, QStringLiteral("history-empty"));

    // Switched off in the settings window while this one is open.
    m_settings.setTranscriptRetentionEnabled(false);
    EXPECT_EQ(visibleText("emptyTitle"), QStringLiteral("History is off in Settings"));
    EXPECT_TRUE(visibleText("emptyDescription").startsWith(QStringLiteral("New calls won't be saved")));
    saveSnapshot(view, QStringLiteral("history-empty-retention-off"));
}

TEST_F(MeetingHistoryViewTest, PendingThenLoadedMeetingShowsItsMinutesRenderedAndItsTranscriptAsPlainText)
{
    save(QStringLiteral("a"), QStringLiteral("Call \u2014 Dec 12, 2026 at 2:55 PM"), 5 * 60,
         QStringLiteral("## <b>Decisions</b>\n- Ship on **Friday**"), QStringLiteral("[14:50:01] [You] Hello <i>there</i>"));
    save(QStringLiteral("b"), QStringLiteral("Weekly sync"), 3 * 86400, QString(), QStringLiteral("[09:00:00] [Sam] Hi"));
    MeetingHistoryView &view = open();
    EXPECT_FALSE(child<QWidget>("emptyState")->isVisible());
    EXPECT_TRUE(child<QPushButton>("clearAllButton")->isEnabled());

    // The list taking the focus makes a row current; no meeting opens by itself.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(child<QListView>("meetingList"), &focusIn);
    settle();
    EXPECT_EQ(view.historyModel().selection(), std::nullopt);
    EXPECT_TRUE(child<QWidget>("placeholderPage")->isVisible());

    selectRow(1);
    // The record is read on the next turn of the event loop: pending until then.
    EXPECT_EQ(visibleText("pendingTitle"), QStringLiteral("Weekly sync"));
    EXPECT_EQ(visibleText("pendingAge"), QStringLiteral("3 days ago"));
    EXPECT_EQ(visibleText("loadingLabel"), QStringLiteral("Loading\u2026"));
    // Laid out without turning the event loop, which would run the load.
    for (int round = 0; round < 8; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_TRUE(view.grab().save(snapshotPath(QStringLiteral("history-pending"))));
    ASSERT_TRUE(waitUntil([&] { return child<QWidget>("loadedPage")->isVisible(); }));
    EXPECT_EQ(child<QTextEdit>("minutesText")->toPlainText().trimmed(), QStringLiteral("\u2014"));

    selectRow(0);
    ASSERT_TRUE(waitUntil([&] { return visibleText("detailTitle").startsWith(QStringLiteral("Call")); }));
    EXPECT_EQ(visibleText("detailAge"), QStringLiteral("5 minutes ago"));
    // The minutes show as the overlay shows Markdown: a heading, a list and
    // bold text, raw HTML as written, no Markdown signs left.
    QTextDocument *minutes = child<QTextEdit>("minutesText")->document();
    EXPECT_EQ(minutes->toPlainText().trimmed(), QStringLiteral("<b>Decisions</b>\nShip on Friday"));
    const QTextBlock item = minutes->findBlockByNumber(1);
    EXPECT_GT(QTextCursor(minutes->firstBlock()).charFormat().fontPointSize(), QTextCursor(item).charFormat().fontPointSize());
    EXPECT_NE(item.textList(), nullptr);
    QTextCursor friday(item);
    friday.movePosition(QTextCursor::EndOfBlock);
    EXPECT_EQ(friday.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(child<QPlainTextEdit>("transcriptText")->toPlainText(),
              QStringLiteral("[14:50:01] [You] Hello <i>there</i>"));
    EXPECT_TRUE(child<QPlainTextEdit>("transcriptText")->isReadOnly());
    EXPECT_FALSE(child<QWidget>("detailNoticeRow")->isVisible());
    // The age keeps up while the window is shown.
    m_clock->advance(std::chrono::minutes(2));
    EXPECT_EQ(visibleText("detailAge"), QStringLiteral("7 minutes ago"));
    saveSnapshot(view, QStringLiteral("history-loaded"));

    child<QPushButton>("deleteButton")->click();
    EXPECT_EQ(view.historyModel().records().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return child<QWidget>("placeholderPage")->isVisible(); }));
    EXPECT_FALSE(child<QListView>("meetingList")->currentIndex().isValid());

    // A meeting deleted elsewhere since the list was read.
    m_database->deleteMeetingRecord(QStringLiteral("b"));
    selectRow(0);
    ASSERT_TRUE(waitUntil([&] { return !visibleText("pendingError").isEmpty(); }));
    EXPECT_EQ(visibleText("pendingError"), QStringLiteral("This meeting is no longer available."));
    EXPECT_EQ(visibleText("pendingTitle"), QStringLiteral("Weekly sync"));
    EXPECT_TRUE(visibleText("loadingLabel").isEmpty());
    saveSnapshot(view, QStringLiteral("history-unavailable"));
}

// A stored meeting may hold texts an editor cannot lay out at once (an
// unbroken run, one huge paragraph, too many lines or characters): the pane
// says so instead of holding the main thread, and Export still writes it whole.
// What the app stored always shows: minutes with a paragraph or a run no
// editor wraps by words quickly show whole, wrapped anywhere; a transcript
// past what a read-only pane sets quickly shows its beginning and says so.
// The export writes all of it.
TEST_F(MeetingHistoryViewTest, StoredTextsAlwaysShow)
{
    const QString fine = QStringLiteral("[10:00:00] [You] Let's start with the budget.\n").repeated(2000);
    const QString longRun = QStringLiteral("[10:00:00] [Sam] ") + QString(EditorTextShape::maxRunChars + 1000, u'x');
    const QString longParagraph = QStringLiteral("word ").repeated(90000);
    const QString manyLines = QStringLiteral("[Sam] Yes\n").repeated(EditorTextShape::maxLines + 1000);
    const QString muchText = QStringLiteral("[10:00:00] [Sam] ") + fine.repeated(25);
    const struct
    {
        const char *name;
        QString minutes;
        QString transcript;
        bool minutesWhole;
        bool transcriptWhole;
        bool wrapsAnywhere;
    } cases[] = {
        {"an unbroken run", QStringLiteral("Decisions"), longRun, true, true, true},
        {"one long paragraph", longParagraph, fine, true, true, true},
        {"too many lines", QStringLiteral("Decisions"), manyLines, true, false, false},
        {"too much text", QStringLiteral("Decisions"), muchText, true, false, false},
        {"a long real call", QStringLiteral("Decisions"), fine, true, true, false},
    };
    for (const auto &c : cases)
        save(QString::fromLatin1(c.name), QString::fromLatin1(c.name), 60, c.minutes, c.transcript);
    open();
    auto *minutes = child<QTextEdit>("minutesText");
    auto *transcript = child<QPlainTextEdit>("transcriptText");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto &records = m_view->historyModel().records();
        const auto row = std::find_if(records.begin(), records.end(),
                                      [&](const auto &r) { return r.id == QString::fromLatin1(c.name); });
        ASSERT_NE(row, records.end());
        selectRow(int(row - records.begin()));
        ASSERT_TRUE(waitUntil([&] { return visibleText("detailTitle") == QString::fromLatin1(c.name); }));
        // Compared as flags: a failure must not print megabytes.
        const QString shownMinutes = minutes->toPlainText();
        const QString shownTranscript = transcript->toPlainText();
        EXPECT_EQ(shownMinutes.trimmed() == c.minutes.trimmed(), c.minutesWhole);
        EXPECT_EQ(shownTranscript == c.transcript, c.transcriptWhole);
        EXPECT_TRUE(c.transcript.startsWith(shownTranscript));
        EXPECT_GT(shownTranscript.size(), 1000);
        const bool anywhere = minutes->wordWrapMode() == QTextOption::WrapAnywhere
            || transcript->wordWrapMode() == QTextOption::WrapAnywhere;
        EXPECT_EQ(anywhere, c.wrapsAnywhere);
        // Shown in part, the pane says so.
        EXPECT_EQ(child<QWidget>("detailNoticeRow")->isVisible(), !c.transcriptWhole);
        if (!c.transcriptWhole) {
            EXPECT_TRUE(visibleText("detailNotice").startsWith(QStringLiteral("Only the beginning of the transcript")));
        }
        // The export writes what is stored, whatever the pane shows.
        const QString path = m_dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".md"));
        ASSERT_TRUE(m_view->historyModel().exportTo(*m_view->historyModel().detailRecord(), path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(file.readAll()).endsWith(c.transcript));
    }
}

TEST_F(MeetingHistoryViewTest, ErrorsShowWhereTheUserLooks)
{
    save(QStringLiteral("a"), QStringLiteral("Board prep"), 3600, QStringLiteral("Minutes"), QStringLiteral("Lines"));
    save(QStringLiteral("b"), QStringLiteral("Vendor call"), 7200, QStringLiteral("Minutes"), QStringLiteral("Lines"));
    const QString path = m_dir.filePath(QStringLiteral("bramblewick.db"));
    m_database.reset();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const bool asRoot = geteuid() == 0;
    if (asRoot)
        setfsuid(65534);
    m_database = std::make_unique<DatabaseManager>(path);
    if (asRoot)
        setfsuid(0);
    MeetingHistoryView &view = open();

    selectRow(0);
    ASSERT_TRUE(waitUntil([&] { return child<QWidget>("loadedPage")->isVisible(); }));
    child<QPushButton>("deleteButton")->click();
    EXPECT_TRUE(visibleText("detailNotice").startsWith(QStringLiteral("Delete failed: "))) << visibleText("detailNotice").toStdString();
    EXPECT_TRUE(child<QWidget>("loadedPage")->isVisible());
    EXPECT_EQ(child<QListView>("meetingList")->currentIndex().row(), 0);
    saveSnapshot(view, QStringLiteral("history-delete-failed"));

    // Nothing selected: a refused clear-all fills the pane.
    view.historyModel().setSelection(std::nullopt);
    view.historyModel().requestClearAll();
    view.historyModel().confirmClearAll();
    EXPECT_TRUE(child<QWidget>("errorPage")->isVisible());
    EXPECT_TRUE(visibleText("errorLabel").contains(QStringLiteral("readonly"))) << visibleText("errorLabel").toStdString();
    EXPECT_EQ(view.historyModel().records().size(), 2);
    saveSnapshot(view, QStringLiteral("history-error"));
}

TEST_F(MeetingHistoryViewTest, BannerWhileTheStoreRunsInMemory)
{
    QDir(m_dir.path()).mkdir(QStringLiteral("folder.db"));
    DatabaseManager memory(m_dir.filePath(QStringLiteral("folder.db")));
    ASSERT_TRUE(memory.isPersistenceDegraded());
    memory.saveMeetingRecord({QStringLiteral("m"), QStringLiteral("Today's call"), QStringLiteral("Kept in memory"),
                              QString(), Now.addSecs(-30)});
    MeetingHistoryView &view = open(&memory);
    EXPECT_TRUE(child<QWidget>("degradedBanner")->isVisible());
    EXPECT_EQ(visibleText("degradedBannerTitle"), QStringLiteral("History isn't being saved this launch"));
    EXPECT_TRUE(visibleText("degradedBannerText").startsWith(QStringLiteral("A database problem means nothing here")));
    selectRow(0);
    ASSERT_TRUE(waitUntil([&] { return child<QWidget>("loadedPage")->isVisible(); }));
    EXPECT_TRUE(child<QWidget>("degradedBanner")->isVisible());
    saveSnapshot(view, QStringLiteral("history-banner"));
    view.close();
}

// A history file that could not be read was set aside: the list starts empty,
// and the banner says where the earlier meetings went.
TEST_F(MeetingHistoryViewTest, BannerAfterAnUnreadableHistoryWasSetAside)
{
    const QString path = m_dir.filePath(QStringLiteral("damaged.db"));
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray("not a database at all\n").repeated(300));
    damaged.close();
    DatabaseManager store(path);
    ASSERT_FALSE(store.isPersistenceDegraded());
    const std::optional<QString> setAside = store.quarantinedThisLaunch();
    ASSERT_TRUE(setAside.has_value());

    MeetingHistoryView &view = open(&store);
    EXPECT_TRUE(child<QWidget>("degradedBanner")->isVisible());
    EXPECT_EQ(visibleText("degradedBannerTitle"), QStringLiteral("Earlier history couldn't be read"));
    EXPECT_TRUE(visibleText("degradedBannerText").contains(*setAside)) << visibleText("degradedBannerText").toStdString();
    EXPECT_TRUE(QFileInfo::exists(*setAside));
    saveSnapshot(view, QStringLiteral("history-set-aside"));
    view.close();
}

TEST_F(MeetingHistoryViewTest, ClearAllAsksInAWindowModalDialog)
{
    save(QStringLiteral("a"), QStringLiteral("One"), 60, QString(), QString());
    save(QStringLiteral("b"), QStringLiteral("Two"), 120, QString(), QString());
    QList<QWidget *> handedOver;
    StealthWindowAccessor::setExcluder([&](QWidget *window) { handedOver << window; });
    MeetingHistoryView &view = open();

    child<QPushButton>("clearAllButton")->click();
    QMessageBox *box = view.confirmation();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("Delete all saved meeting history?"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral("This permanently deletes all 2 saved meetings \u2014 minutes and transcripts. "
                             "This can't be undone."));
    EXPECT_TRUE(handedOver.contains(box)) << "the dialog is kept out of captures too";
    EXPECT_TRUE(box->grab().save(snapshotPath(QStringLiteral("history-confirmation"))));
    saveSnapshot(view, QStringLiteral("history-confirmation-window"));

    box->findChild<QPushButton *>(QStringLiteral("deleteAllButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return !view.confirmation(); }));
    EXPECT_TRUE(view.historyModel().records().isEmpty());
    EXPECT_EQ(visibleText("emptyTitle"), QStringLiteral("No meetings yet"));
    StealthWindowAccessor::setExcluder({});
}

// Escape, the window's close button or Cancel: nothing is deleted, and the
// question ends while its box is whole. The view reacts to the end at once;
// a box already being destroyed then is a widget no longer, and nothing may
// reach it as one.
TEST_F(MeetingHistoryViewTest, ClosingTheQuestionAnyWayButDeleteKeepsTheHistory)
{
    const std::vector<std::pair<const char *, std::function<void(QMessageBox *)>>> ways{
        {"Escape", [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); }},
        {"the close button", [](QMessageBox *box) { box->close(); }},
        {"Cancel", [](QMessageBox *box) { box->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click(); }},
    };
    save(QStringLiteral("a"), QStringLiteral("One"), 60, QString(), QString());
    MeetingHistoryView &view = open();
    for (const auto &[way, close] : ways) {
        SCOPED_TRACE(way);
        child<QPushButton>("clearAllButton")->click();
        QPointer<QMessageBox> box = view.confirmation();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
        int ends = 0;
        bool wholeAtTheEnd = true;
        const QMetaObject::Connection watch =
            QObject::connect(&view.historyModel(), &MeetingHistoryModel::confirmationChanged, &view, [&] {
                ++ends;
                if (QObject *shown = view.findChild<QObject *>(QStringLiteral("clearAllConfirmation")))
                    wholeAtTheEnd = wholeAtTheEnd && qobject_cast<QMessageBox *>(shown) != nullptr;
            });
        close(box);
        ASSERT_TRUE(waitUntil([&] { return !box; }));
        QObject::disconnect(watch);
        EXPECT_EQ(ends, 1);
        EXPECT_TRUE(wholeAtTheEnd) << "the question ended while its box was being destroyed";
        EXPECT_FALSE(view.historyModel().isConfirmingClearAll());
        EXPECT_EQ(view.historyModel().records().size(), 1);
    }
}

TEST_F(MeetingHistoryViewTest, ExportGoesThroughASaveDialogOpenedWithoutBlocking)
{
    save(QStringLiteral("a"), QStringLiteral("Sync 10:30 a/b"), 60, QStringLiteral("M"), QStringLiteral("T"));
    MeetingHistoryView &view = open();
    selectRow(0);
    ASSERT_TRUE(waitUntil([&] { return child<QWidget>("loadedPage")->isVisible(); }));

    child<QPushButton>("exportButton")->click();
    QFileDialog *dialog = view.exportDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().constFirst()).fileName(), QStringLiteral("Sync 10-30 a-b.md"));

    const QString target = m_dir.filePath(QStringLiteral("chosen.md"));
    Q_EMIT dialog->fileSelected(target);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("# Sync 10:30 a/b\n\n## Minutes\n\nM\n\n## Transcript\n\nT"));

    Q_EMIT dialog->fileSelected(m_dir.filePath(QStringLiteral("missing/chosen.md")));
    EXPECT_TRUE(visibleText("detailNotice").startsWith(QStringLiteral("Export failed: ")));
    saveSnapshot(view, QStringLiteral("history-export-failed"));
    dialog->reject();
}

TEST_F(MeetingHistoryViewTest, PanicClosesTheWindowAndDiscardsItsState)
{
    save(QStringLiteral("a"), QStringLiteral("One"), 60, QString(), QString());
    open();
    selectRow(0);
    ASSERT_TRUE(waitUntil([&] { return child<QWidget>("loadedPage")->isVisible(); }));
    m_model.setPanicToken(m_model.panicToken() + 1);
    EXPECT_TRUE(waitUntil([&] { return m_view.isNull(); }));
}

} // namespace
