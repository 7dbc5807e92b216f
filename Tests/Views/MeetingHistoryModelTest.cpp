#include "Account.h"
#include "AccountNotifier.h"
#include "DatabaseManager.h"
#include "DisplayDates.h"
#include "FixedAccount.h"
#include "ManualWallClock.h"
#include "MeetingExport.h"
#include "MeetingHistoryModel.h"
#include "MeetingListModel.h"
#include "OverlaySettings.h"
#include "QtPrinters.h"
#include "RelativeDateText.h"
#include "SqliteConnection.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <unistd.h>

#include <memory>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;
using Pane = MeetingHistoryModel::Pane;

namespace {

const QDateTime Now = QDateTime(QDate(2026, 12, 12), QTime(15, 0), QTimeZone::utc());

QLocale usEnglish()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

class MeetingHistoryModelTest : public ::testing::Test
{
protected:
    MeetingHistoryModelTest()
        : m_defaults(m_dir.filePath(QStringLiteral("settings.ini")))
        , m_settings(&m_defaults)
        , m_clock(std::make_shared<ManualWallClock>(Now))
    {
        Account::install(nullptr);
        m_database = std::make_unique<DatabaseManager>(dbPath());
    }
    ~MeetingHistoryModelTest() override { Account::install(nullptr); }

    QString dbPath() const { return m_dir.filePath(QStringLiteral("bramblewick.db")); }

    MeetingRecord save(const QString &id, const QDateTime &createdAt, const QString &minutes = QStringLiteral("Minutes"),
                       const QString &transcript = QStringLiteral("[10:00] [You] hello"))
    {
        const MeetingRecord record{id, QStringLiteral("Call ") + id, minutes, transcript, createdAt};
        m_database->saveMeetingRecord(record);
        return record;
    }

    std::unique_ptr<MeetingHistoryModel> makeModel(DatabaseManager *database = nullptr)
    {
        MeetingHistoryModel::Options options;
        options.database = database ? database : m_database.get();
        options.clock = m_clock;
        options.locale = usEnglish();
        options.zone = QTimeZone::utc();
        auto model = std::make_unique<MeetingHistoryModel>(m_settings, options);
        model->appear();
        return model;
    }

    static QStringList ids(const MeetingHistoryModel &model)
    {
        QStringList result;
        for (const MeetingRecordSummary &summary : model.records())
            result << summary.id;
        return result;
    }

    static bool select(MeetingHistoryModel &model, const QString &id)
    {
        model.setSelection(id);
        return waitUntil([&] { return model.pane() != Pane::Pending || model.loadError().has_value(); });
    }

    // A second connection that holds the database's exclusive lock until released.
    std::unique_ptr<SqliteConnection> lockExclusively() const
    {
        auto connection = SqliteConnection::openFile(dbPath());
        connection->executeScript(QStringLiteral("BEGIN EXCLUSIVE"));
        return connection;
    }

    QTemporaryDir m_dir;
    UserDefaults m_defaults;
    OverlaySettings m_settings;
    std::shared_ptr<ManualWallClock> m_clock;
    std::unique_ptr<DatabaseManager> m_database;
};

TEST_F(MeetingHistoryModelTest, ListsNewestFirstAndLoadsTheSelectedMeeting)
{
    save(QStringLiteral("old"), Now.addDays(-3));
    const MeetingRecord newest = save(QStringLiteral("new"), Now.addSecs(-90), QString(), QStringLiteral("line"));
    save(QStringLiteral("mid"), Now.addDays(-1));
    auto model = makeModel();

    EXPECT_EQ(ids(*model), QStringList({"new", "mid", "old"}));
    EXPECT_EQ(model->list().data(model->list().index(0), MeetingListModel::DateRole).toString(),
              QStringLiteral("December 12, 2026"));
    EXPECT_EQ(model->pane(), Pane::Placeholder);
    EXPECT_FALSE(model->loadError());

    model->setSelection(QStringLiteral("new"));
    // The record is read on the next turn of the event loop.
    EXPECT_EQ(model->pane(), Pane::Pending);
    EXPECT_EQ(model->selectedSummary()->title, QStringLiteral("Call new"));
    ASSERT_TRUE(waitUntil([&] { return model->pane() == Pane::Loaded; }));
    EXPECT_EQ(*model->detailRecord(), newest);
    EXPECT_EQ(model->detailAge().text(), QStringLiteral("1 minute ago"));
}

TEST_F(MeetingHistoryModelTest, OnlyTheCurrentSelectionsRecordIsApplied)
{
    for (const char *id : {"a", "b", "c"})
        save(QString::fromLatin1(id), Now.addSecs(-60));
    auto model = makeModel();
    QStringList applied;
    QObject::connect(model.get(), &MeetingHistoryModel::detailChanged, [&] {
        if (model->detailRecord() && !applied.contains(model->detailRecord()->id))
            applied << model->detailRecord()->id;
    });

    ASSERT_TRUE(select(*model, QStringLiteral("a")));
    // B, then C, before either read runs: neither B's load nor a stale one lands.
    model->setSelection(QStringLiteral("b"));
    model->setSelection(QStringLiteral("c"));
    ASSERT_TRUE(waitUntil([&] { return model->pane() == Pane::Loaded; }));
    EXPECT_EQ(model->detailRecord()->id, QStringLiteral("c"));
    EXPECT_EQ(applied, QStringList({"a", "c"}));

    // Back to a meeting whose record is still the last loaded: shown at once.
    model->setSelection(QStringLiteral("b"));
    model->setSelection(QStringLiteral("c"));
    EXPECT_EQ(model->pane(), Pane::Loaded);
}

TEST_F(MeetingHistoryModelTest, AMeetingGoneSinceListingSaysSoUnderItsTitle)
{
    save(QStringLiteral("gone"), Now.addDays(-2));
    auto model = makeModel();
    m_database->deleteMeetingRecord(QStringLiteral("gone"));

    ASSERT_TRUE(select(*model, QStringLiteral("gone")));
    EXPECT_EQ(model->pane(), Pane::Pending);
    EXPECT_EQ(model->loadError(), MeetingHistoryModel::unavailableText());
    EXPECT_EQ(model->selectedSummary()->title, QStringLiteral("Call gone"));
    EXPECT_EQ(model->detailAge().text(), QStringLiteral("2 days ago"));
}

TEST_F(MeetingHistoryModelTest, DeletingTheShownMeetingClearsTheSelectionAndRemovesTheRow)
{
    save(QStringLiteral("keep"), Now.addDays(-2));
    save(QStringLiteral("drop"), Now.addDays(-1));
    auto model = makeModel();
    ASSERT_TRUE(select(*model, QStringLiteral("drop")));

    model->deleteShown();

    EXPECT_EQ(model->selection(), std::nullopt);
    EXPECT_EQ(ids(*model), QStringList({"keep"}));
    ASSERT_TRUE(waitUntil([&] { return !model->detailRecord(); }));
    EXPECT_EQ(model->pane(), Pane::Placeholder);
    EXPECT_FALSE(model->loadError());
}

// Another process holding the exclusive lock makes every store call fail
// (after the store's busy wait): a refused delete keeps the row, the selection
// and the loaded meeting, and says why until the selection changes; a refused
// read of a meeting names the meeting.
TEST_F(MeetingHistoryModelTest, StoreFailuresUnderAnotherConnectionsExclusiveLock)
{
    save(QStringLiteral("a"), Now.addDays(-1));
    save(QStringLiteral("b"), Now.addDays(-2));
    auto model = makeModel();
    ASSERT_TRUE(select(*model, QStringLiteral("a")));

    auto lock = lockExclusively();
    model->deleteShown();
    EXPECT_EQ(model->pane(), Pane::Loaded);
    EXPECT_EQ(model->selection(), QStringLiteral("a"));
    EXPECT_EQ(ids(*model), QStringList({"a", "b"}));
    ASSERT_TRUE(model->detailNotice());
    EXPECT_TRUE(model->detailNotice()->startsWith(QStringLiteral("Delete failed: ")))
        << model->detailNotice()->toStdString();
    EXPECT_TRUE(model->detailNotice()->contains(QStringLiteral("locked"))) << model->detailNotice()->toStdString();

    ASSERT_TRUE(select(*model, QStringLiteral("b")));
    EXPECT_FALSE(model->detailNotice());
    EXPECT_EQ(model->pane(), Pane::Pending);
    ASSERT_TRUE(model->loadError());
    EXPECT_TRUE(model->loadError()->startsWith(QStringLiteral("Couldn't load this meeting: ")));

    lock.reset();
    ASSERT_TRUE(select(*model, QStringLiteral("a")));
    EXPECT_EQ(model->pane(), Pane::Loaded);
    EXPECT_FALSE(model->loadError());
}

// A database file the process may only read: listing and reading work;
// deleting one meeting or all of them fails with the store's own words,
// shown over the loaded meeting; a later successful reload clears the
// clear-all error.
TEST_F(MeetingHistoryModelTest, ReadOnlyDatabaseFileRefusesDeletesVisibly)
{
    save(QStringLiteral("a"), Now.addDays(-1));
    save(QStringLiteral("b"), Now.addDays(-2));
    m_database.reset();
    QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // Root ignores file modes: open the file as an unprivileged user would.
    const bool asRoot = geteuid() == 0;
    if (asRoot)
        setfsuid(65534);
    m_database = std::make_unique<DatabaseManager>(dbPath());
    if (asRoot)
        setfsuid(0);
    ASSERT_FALSE(m_database->isPersistenceDegraded());

    auto model = makeModel();
    ASSERT_EQ(ids(*model), QStringList({"a", "b"}));
    ASSERT_TRUE(select(*model, QStringLiteral("a")));
    ASSERT_EQ(model->pane(), Pane::Loaded);

    model->deleteShown();
    ASSERT_TRUE(model->detailNotice());
    EXPECT_TRUE(model->detailNotice()->startsWith(QStringLiteral("Delete failed: ")));
    EXPECT_TRUE(model->detailNotice()->contains(QStringLiteral("readonly"))) << model->detailNotice()->toStdString();
    EXPECT_EQ(model->pane(), Pane::Loaded);

    ASSERT_TRUE(select(*model, QStringLiteral("b")));
    model->requestClearAll();
    EXPECT_EQ(model->clearAllMessage(),
              QStringLiteral("This permanently deletes all 2 saved meetings \u2014 minutes and transcripts. "
                             "This can't be undone."));
    model->confirmClearAll();
    EXPECT_EQ(model->pane(), Pane::Loaded);
    EXPECT_EQ(ids(*model), QStringList({"a", "b"}));
    ASSERT_TRUE(model->detailNotice());
    EXPECT_TRUE(model->detailNotice()->contains(QStringLiteral("readonly"))) << model->detailNotice()->toStdString();
    EXPECT_EQ(model->loadError(), model->detailNotice());

    // A successful reload (an account change here) clears it.
    AccountNotifier::instance().postDidSignOut();
    EXPECT_FALSE(model->loadError());
    EXPECT_EQ(model->pane(), Pane::Placeholder);
}

TEST_F(MeetingHistoryModelTest, AccountChangesListThatAccountsMeetingsAndClearTheSelection)
{
    Account::install(std::make_shared<FixedAccount>(QStringLiteral("alice")));
    save(QStringLiteral("alice-1"), Now.addDays(-1));
    Account::install(std::make_shared<FixedAccount>(QStringLiteral("bob")));
    save(QStringLiteral("bob-1"), Now.addDays(-2));
    save(QStringLiteral("bob-2"), Now.addDays(-3));
    Account::install(std::make_shared<FixedAccount>(QStringLiteral("alice")));
    auto model = makeModel();
    EXPECT_EQ(ids(*model), QStringList({"alice-1"}));
    ASSERT_TRUE(select(*model, QStringLiteral("alice-1")));

    Account::install(std::make_shared<FixedAccount>(QStringLiteral("bob")));
    AccountNotifier::instance().postDidSignIn();
    EXPECT_EQ(model->selection(), std::nullopt);
    EXPECT_EQ(ids(*model), QStringList({"bob-1", "bob-2"}));
    ASSERT_TRUE(waitUntil([&] { return !model->detailRecord(); }));

    Account::install(nullptr);
    AccountNotifier::instance().postDidSignOut();
    EXPECT_TRUE(model->records().isEmpty());
    EXPECT_EQ(model->pane(), Pane::Placeholder);
}

// The list belongs to the account that read it: when the next account's read
// fails, nothing of the previous account stays listed, counted or shown.
TEST_F(MeetingHistoryModelTest, AnAccountChangeWhoseReloadFailsListsNothingOfThePreviousAccount)
{
    Account::install(std::make_shared<FixedAccount>(QStringLiteral("alice")));
    save(QStringLiteral("alice-1"), Now.addDays(-1));
    save(QStringLiteral("alice-2"), Now.addDays(-2));
    auto model = makeModel();
    ASSERT_EQ(ids(*model), QStringList({"alice-1", "alice-2"}));
    ASSERT_TRUE(select(*model, QStringLiteral("alice-1")));
    ASSERT_EQ(model->pane(), Pane::Loaded);

    auto lock = lockExclusively();
    Account::install(std::make_shared<FixedAccount>(QStringLiteral("bob")));
    AccountNotifier::instance().postDidSignIn();
    EXPECT_TRUE(model->records().isEmpty()) << ids(*model).join(u',').toStdString();
    EXPECT_EQ(model->list().rowCount(), 0);
    EXPECT_FALSE(model->canClearAll());
    EXPECT_TRUE(model->clearAllMessage().startsWith(QStringLiteral("This permanently deletes all 0 saved meetings")));
    EXPECT_EQ(model->selection(), std::nullopt);
    EXPECT_FALSE(model->detailRecord().has_value()) << "the previous account's meeting is not kept";
    EXPECT_EQ(model->pane(), Pane::Error);
    EXPECT_TRUE(model->loadError().has_value());

    lock.reset();
    AccountNotifier::instance().postDidSignIn();
    EXPECT_TRUE(model->records().isEmpty());
    EXPECT_FALSE(model->loadError());
    Account::install(std::make_shared<FixedAccount>(QStringLiteral("alice")));
    AccountNotifier::instance().postDidSignIn();
    EXPECT_EQ(ids(*model), QStringList({"alice-1", "alice-2"}));
}

TEST_F(MeetingHistoryModelTest, ClearAllAsksFirstAndDeletesOnlyThisAccountsMeetings)
{
    auto model = makeModel();
    model->requestClearAll();
    EXPECT_FALSE(model->isConfirmingClearAll()) << "nothing to clear";

    Account::install(std::make_shared<FixedAccount>(QStringLiteral("bob")));
    save(QStringLiteral("bob-1"), Now);
    Account::install(std::make_shared<FixedAccount>(QStringLiteral("alice")));
    save(QStringLiteral("alice-1"), Now);
    AccountNotifier::instance().postDidSignIn();
    ASSERT_TRUE(model->canClearAll());
    EXPECT_EQ(model->clearAllMessage(),
              QStringLiteral("This permanently deletes all 1 saved meeting \u2014 minutes and transcripts. "
                             "This can't be undone."));

    model->requestClearAll();
    model->cancelClearAll();
    EXPECT_EQ(ids(*model), QStringList({"alice-1"}));

    model->requestClearAll();
    ASSERT_TRUE(model->isConfirmingClearAll());
    model->confirmClearAll();
    EXPECT_FALSE(model->isConfirmingClearAll());
    EXPECT_TRUE(model->records().isEmpty());
    EXPECT_FALSE(model->canClearAll());
    Account::install(std::make_shared<FixedAccount>(QStringLiteral("bob")));
    EXPECT_EQ(m_database->loadMeetingRecordSummaries().size(), 1);
}

TEST_F(MeetingHistoryModelTest, EmptyStateFollowsTheRetentionSettingAsItChanges)
{
    auto model = makeModel();
    EXPECT_EQ(model->emptyState().title, QStringLiteral("No meetings yet"));
    EXPECT_EQ(model->emptyState().description,
              QStringLiteral("Generate meeting minutes after a call and it'll be saved here."));
    int changes = 0;
    QObject::connect(model.get(), &MeetingHistoryModel::retentionChanged, [&] { ++changes; });

    m_settings.setTranscriptRetentionEnabled(false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model->emptyState().title, QStringLiteral("History is off in Settings"));
    EXPECT_EQ(model->emptyState().symbol, QStringLiteral("clock.badge.xmark"));
    EXPECT_FALSE(m_defaults.boolValue(QStringLiteral("transcriptRetentionEnabled")));
    EXPECT_FALSE(OverlaySettings(&m_defaults).transcriptRetentionEnabled());

    // Saved meetings still list with retention off.
    save(QStringLiteral("kept"), Now);
    AccountNotifier::instance().postDidSignOut();
    EXPECT_EQ(ids(*model), QStringList({"kept"}));
}

TEST_F(MeetingHistoryModelTest, DegradedStoreStillListsDeletesAndSaysSo)
{
    // A folder where the file should be: the store runs in memory.
    QDir(m_dir.path()).mkdir(QStringLiteral("blocked.db"));
    DatabaseManager memory(m_dir.filePath(QStringLiteral("blocked.db")));
    ASSERT_TRUE(memory.isPersistenceDegraded());
    memory.saveMeetingRecord({QStringLiteral("m"), QStringLiteral("Call m"), QString(), QString(), Now});

    auto model = makeModel(&memory);
    EXPECT_TRUE(model->isPersistenceDegraded());
    EXPECT_EQ(ids(*model), QStringList({"m"}));
    ASSERT_TRUE(select(*model, QStringLiteral("m")));
    model->deleteShown();
    EXPECT_TRUE(model->records().isEmpty());
    EXPECT_FALSE(makeModel()->isPersistenceDegraded());
}

TEST_F(MeetingHistoryModelTest, ExportWritesTheMarkdownBytesOrSaysWhyNot)
{
    const MeetingRecord record = save(QStringLiteral("x"), Now, QString(), QStringLiteral("[1] A\n[2] B\n"));
    auto model = makeModel();
    ASSERT_TRUE(select(*model, QStringLiteral("x")));
    EXPECT_EQ(model->exportFileName(), QStringLiteral("Call x.md"));

    const QString path = m_dir.filePath(QStringLiteral("out.md"));
    ASSERT_TRUE(model->exportTo(record, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("# Call x\n\n## Minutes\n\n\n\n## Transcript\n\n[1] A\n[2] B\n"));
    EXPECT_FALSE(model->detailNotice());

    // A folder that does not exist: nothing is written, and the pane says why.
    const QString missing = m_dir.filePath(QStringLiteral("no/such/folder/out.md"));
    EXPECT_FALSE(model->exportTo(record, missing));
    ASSERT_TRUE(model->detailNotice());
    EXPECT_TRUE(model->detailNotice()->startsWith(QStringLiteral("Export failed: "))) << model->detailNotice()->toStdString();
    EXPECT_GT(model->detailNotice()->size(), QStringLiteral("Export failed: ").size());
    EXPECT_FALSE(QFile::exists(missing));

    // A failed replacement leaves the earlier file whole.
    const QString folderAsTarget = m_dir.filePath(QStringLiteral("taken"));
    QDir(m_dir.path()).mkdir(QStringLiteral("taken"));
    EXPECT_FALSE(model->exportTo(record, folderAsTarget));
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("*.md*")}, QDir::Files), QStringList({"out.md"}));

    ASSERT_TRUE(model->exportTo(record, path));
    EXPECT_FALSE(model->detailNotice()) << "a later success clears the failure";
}

// The pane's error line speaks of the last action: a refused delete, then an
// export that works, leaves no "Delete failed" behind.
TEST_F(MeetingHistoryModelTest, AnErrorLineClearsWhenTheNextActionSucceeds)
{
    const MeetingRecord record = save(QStringLiteral("a"), Now.addDays(-1));
    auto model = makeModel();
    ASSERT_TRUE(select(*model, QStringLiteral("a")));
    auto lock = lockExclusively();
    model->deleteShown();
    ASSERT_TRUE(model->detailNotice());
    lock.reset();

    ASSERT_TRUE(model->exportTo(record, m_dir.filePath(QStringLiteral("out.md"))));
    EXPECT_FALSE(model->detailNotice()) << model->detailNotice()->toStdString();
}

TEST(MeetingExportTest, ProposedFileNames)
{
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // 18 UTF-8 bytes, one grapheme
    const struct
    {
        QString title;
        QString expected;
    } cases[] = {
        {QStringLiteral("Call \u2014 Dec 12, 2026 at 10:30"), QStringLiteral("Call \u2014 Dec 12, 2026 at 10-30.md")},
        {QStringLiteral("Q3/Q4 plan: review"), QStringLiteral("Q3-Q4 plan- review.md")},
        {QStringLiteral("   "), QStringLiteral("Meeting.md")},
        {QString(), QStringLiteral("Meeting.md")},
        // 252 bytes of room: 14 families (252 bytes) fit whole.
        {family.repeated(20), family.repeated(14) + QStringLiteral(".md")},
        // One byte fewer of room for families: the 14th would be split, so it goes whole.
        {QStringLiteral("a") + family.repeated(20), QStringLiteral("a") + family.repeated(13) + QStringLiteral(".md")},
        // "e" and a combining accent stay together.
        {QStringLiteral("e\u0301").repeated(100), QStringLiteral("e\u0301").repeated(84) + QStringLiteral(".md")},
    };
    for (const auto &testCase : cases) {
        const QString name = MeetingExport::fileName(testCase.title);
        EXPECT_EQ(name, testCase.expected);
        EXPECT_LE(name.toUtf8().size(), MeetingExport::MaxFileNameBytes);
    }
}

TEST(DisplayDatesTest, LongAndRelativeDates)
{
    // 23:30 UTC on the 12th is already the 13th in Berlin.
    const QDateTime lateEvening(QDate(2026, 12, 12), QTime(23, 30), QTimeZone::utc());
    EXPECT_EQ(DisplayDates::longDate(lateEvening, usEnglish(), QTimeZone::utc()), QStringLiteral("December 12, 2026"));
    EXPECT_EQ(DisplayDates::longDate(lateEvening, usEnglish(), QTimeZone("Europe/Berlin")),
              QStringLiteral("December 13, 2026"));
    EXPECT_EQ(DisplayDates::longDate(lateEvening, QLocale(QLocale::German, QLocale::Germany), QTimeZone::utc()),
              QStringLiteral("12. Dezember 2026"));

    const struct
    {
        qint64 secondsAgo;
        const char *text;
    } cases[] = {
        {0, "just now"},
        {1, "1 second ago"},
        {59, "59 seconds ago"},
        {60, "1 minute ago"},
        {119, "1 minute ago"},
        {3600 * 2 + 59 * 60, "2 hours ago"},
        {86400, "1 day ago"},
        {86400 * 29, "29 days ago"},
        {86400 * 30, "1 month ago"},
        {86400 * 364, "12 months ago"},
        {86400 * 365, "1 year ago"},
        {86400 * 800, "2 years ago"},
        {-90, "in 1 minute"},
        {-2, "in 2 seconds"},
    };
    for (const auto &testCase : cases) {
        EXPECT_EQ(DisplayDates::relative(Now.addSecs(-testCase.secondsAgo), Now), QString::fromUtf8(testCase.text))
            << testCase.secondsAgo;
    }
}

TEST(DisplayDatesTest, RelativeTextRefreshesWhileShownOnly)
{
    auto clock = std::make_shared<ManualWallClock>(Now);
    RelativeDateText text(clock);
    text.setMoment(Now.addSecs(-58));
    EXPECT_EQ(text.text(), QStringLiteral("58 seconds ago"));
    EXPECT_EQ(clock->pendingCount(), 0) << "nothing runs while hidden";

    text.setShown(true);
    QStringList seen;
    QObject::connect(&text, &RelativeDateText::textChanged, [&] { seen << text.text(); });
    clock->advance(3s);
    EXPECT_EQ(seen, QStringList({"59 seconds ago", "1 minute ago"}));
    clock->advance(60s);
    EXPECT_EQ(text.text(), QStringLiteral("2 minutes ago"));
    EXPECT_EQ(clock->pendingCount(), 1);

    text.setShown(false);
    EXPECT_EQ(clock->pendingCount(), 0);
    clock->advance(3600s);
    EXPECT_EQ(text.text(), QStringLiteral("2 minutes ago")) << "kept as it was while hidden";
    text.setShown(true);
    EXPECT_EQ(text.text(), QStringLiteral("1 hour ago"));
}

} // namespace
