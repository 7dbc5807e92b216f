// The meeting-history window on a full store: reading the signed-in
// account's list out of 10,000 meetings of two accounts into the window's
// list, and showing a selected meeting with 1 MB of minutes and a 2 MB
// transcript (read from SQLite, put into the two text views and painted).
#include "Account.h"
#include "AccountNotifier.h"
#include "AccountProviding.h"
#include "AppModel.h"
#include "DatabaseManager.h"
#include "KeychainManager.h"
#include "MeetingHistoryView.h"
#include "OverlaySettings.h"
#include "ScriptedSecretBackend.h"
#include "UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace {

class HistoryAccount final : public AccountProviding
{
public:
    explicit HistoryAccount(QString id) : m_id(std::move(id)) {}
    std::optional<QString> backendCredential() const override { return std::nullopt; }
    QCoro::Task<void> refresh() override { co_return; }
    std::optional<QString> principalId() const override { return m_id; }
    QCoro::Task<void> sendLoginCode(QString) override { co_return; }
    QCoro::Task<void> logIn(QString, QString) override { co_return; }
    void logOut() override {}

private:
    QString m_id;
};

QString repeatedLines(const QString &line, qsizetype bytes)
{
    QString text;
    text.reserve(bytes + line.size());
    for (int n = 0; text.size() < bytes; ++n)
        text += line.arg(n);
    return text;
}

// A store in a scratch folder with 5,000 meetings for each of two accounts,
// the newest of the first account's carrying the large texts.
struct HistoryStore
{
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<OverlaySettings> settings;
    std::unique_ptr<DatabaseManager> database;
    QString largeId = QStringLiteral("large-meeting");

    HistoryStore()
    {
        KeychainManager::setBackend(std::make_shared<ScriptedSecretBackend>());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("settings.ini")));
        settings = std::make_unique<OverlaySettings>(defaults.get());
        database = std::make_unique<DatabaseManager>(dir.filePath(QStringLiteral("bramblewick.db")));
        const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-400);
        database->dbQueue().write([&](SqliteConnection &db) {
            for (int n = 0; n < 10000; ++n) {
                const QString owner = n % 2 ? QStringLiteral("bob") : QStringLiteral("alice");
                db.execute(QStringLiteral("INSERT INTO meeting_records (id, title, minutes, transcript, createdAt, "
                                          "principalId) VALUES (?, ?, ?, ?, ?, ?)"),
                           QUuid::createUuid().toString(QUuid::WithoutBraces),
                           QStringLiteral("Call \u2014 meeting %1").arg(n), QStringLiteral("Short minutes"),
                           QStringLiteral("[10:00:00] [You] A short line."), start.addSecs(n * 3000), owner);
            }
            db.execute(QStringLiteral("INSERT INTO meeting_records (id, title, minutes, transcript, createdAt, "
                                      "principalId) VALUES (?, ?, ?, ?, ?, ?)"),
                       largeId, QStringLiteral("Quarterly security review"),
                       repeatedLines(QStringLiteral("- Decision %1: rotate the signing keys before the audit window "
                                                    "closes, owner named in the tracker.\n"),
                                     1 << 20),
                       repeatedLines(QStringLiteral("[14:03:%1] [Speaker 2] We looked at the incident timeline and "
                                                    "the containment steps that followed it.\n"),
                                     2 << 20),
                       QDateTime::currentDateTimeUtc(), QStringLiteral("alice"));
        });
        Account::install(std::make_shared<HistoryAccount>(QStringLiteral("alice")));
    }
    ~HistoryStore() { Account::install(nullptr); }
};

std::unique_ptr<MeetingHistoryView> openWindow(HistoryStore &store, AppModel &model)
{
    MeetingHistoryModel::Options options;
    options.database = store.database.get();
    auto view = std::make_unique<MeetingHistoryView>(*store.settings, &model, options);
    view->setAttribute(Qt::WA_DeleteOnClose, false);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

void Views_MeetingHistoryListLoad(benchmark::State &state)
{
    HistoryStore store;
    AppModel model;
    auto view = openWindow(store, model);
    for (auto _ : state) {
        // What an account change does: the list read again and shown.
        AccountNotifier::instance().postDidSignIn();
        QCoreApplication::processEvents();
    }
    if (view->historyModel().records().size() != 5001)
        state.SkipWithError("the list is not the signed-in account's");
    state.counters["rows"] = double(view->historyModel().records().size());
}

void Views_MeetingHistorySelectLargeMeeting(benchmark::State &state)
{
    HistoryStore store;
    AppModel model;
    auto view = openWindow(store, model);
    MeetingHistoryModel &history = view->historyModel();
    for (auto _ : state) {
        state.PauseTiming();
        history.setSelection(std::nullopt);
        while (history.detailRecord())
            QCoreApplication::processEvents();
        state.ResumeTiming();
        history.setSelection(store.largeId);
        while (history.pane() != MeetingHistoryModel::Pane::Loaded) {
            QCoreApplication::processEvents();
            if (history.loadError()) {
                state.SkipWithError("the meeting did not load");
                return;
            }
        }
        // Painted, as the user sees it.
        view->repaint();
    }
}

} // namespace

BENCHMARK(Views_MeetingHistoryListLoad)->Name("Views/MeetingHistoryListLoad10000")->Unit(benchmark::kMillisecond);
BENCHMARK(Views_MeetingHistorySelectLargeMeeting)
    ->Name("Views/MeetingHistorySelect1MBMinutes2MBTranscript")
    ->Unit(benchmark::kMillisecond);
