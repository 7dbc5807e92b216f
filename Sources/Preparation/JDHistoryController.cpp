#include "JDHistoryController.h"

#include "AccountNotifier.h"
#include "AppModel.h"
#include "DatabaseManager.h"
#include "MarkdownFile.h"
#include "PrepExport.h"
#include "TextTrim.h"
#include "UserFacingError.h"

#include <algorithm>

namespace {

// The text without its white space and line ends around it, in place: the
// texts compared here can run to millions of characters.
QStringView trimmedView(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && TextTrim::isWhitespaceOrNewline(text.at(start)))
        ++start;
    while (end > start && TextTrim::isWhitespaceOrNewline(text.at(end - 1)))
        --end;
    return text.sliced(start, end - start);
}

} // namespace

JDHistoryController::JDHistoryController(AppModel *model, DatabaseManager *database, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_database(database)
{
    const auto reload = [this] {
        if (m_isPresented)
            loadSessions();
    };
    connect(&AccountNotifier::instance(), &AccountNotifier::didSignIn, this, reload);
    connect(&AccountNotifier::instance(), &AccountNotifier::didSignOut, this, reload);
}

DatabaseManager *JDHistoryController::database() const
{
    return m_database ? m_database : &DatabaseManager::shared();
}

void JDHistoryController::beginPresentation()
{
    m_isPresented = true;
    setSessions({});
    setLoadError(std::nullopt);
    loadSessions();
}

void JDHistoryController::endPresentation()
{
    m_isPresented = false;
}

void JDHistoryController::setSessions(const QList<JDSession> &sessions)
{
    if (m_sessions == sessions)
        return;
    m_sessions = sessions;
    Q_EMIT sessionsChanged();
}

void JDHistoryController::setLoadError(const std::optional<QString> &error)
{
    if (m_loadError == error)
        return;
    m_loadError = error;
    Q_EMIT loadErrorChanged();
}

void JDHistoryController::loadSessions()
{
    try {
        setSessions(database()->loadJDSessions());
        setLoadError(std::nullopt);
    } catch (...) {
        setLoadError(QStringLiteral("Failed to load history: ") + UserFacingError::describe(std::current_exception()));
    }
}

bool JDHistoryController::exportSession(const JDSession &session, const QString &path)
{
    // Reported rather than dropped: the user would otherwise believe the file is there.
    if (const std::optional<QString> reason = MarkdownFile::writeAtomically(path, exportText(session))) {
        setLoadError(QStringLiteral("Export failed: ") + *reason);
        return false;
    }
    // The sheet's one error line speaks of the last action: a success clears it.
    setLoadError(std::nullopt);
    return true;
}

void JDHistoryController::loadSession(const JDSession &session)
{
    // What the app stored itself always opens: a text saved under older
    // limits that no editor lays out at once shows read-only in the sheet.
    setLoadError(std::nullopt);
    if (m_model) {
        m_model->setJobDescription(session.rawJobDescription);
        m_model->setCompanyIntel(session.companyIntel.value_or(QString()));
        m_model->setCompensationIntel(session.compensationIntel.value_or(QString()));
        m_model->setJdAnalysis(session.analysis());
        m_model->setActiveJDSessionId(session.id);
        // Always derived anew, so no figures of another session remain.
        m_model->generateSalaryGuidance();
        m_model->generateResumeMatches();
        m_model->setIsInterviewMode(true);
    }
    Q_EMIT closeRequested();
}

bool JDHistoryController::isSaved(const QString &text, const std::function<QString(const JDSession &)> &field) const
{
    return std::any_of(m_sessions.cbegin(), m_sessions.cend(),
                       [&](const JDSession &session) { return field(session) == text; });
}

QStringList JDHistoryController::unsavedTextsReplacedBy(const JDSession &session) const
{
    QStringList texts;
    if (const std::optional<QString> sheet = m_sheetText ? m_sheetText(session.id) : std::nullopt) {
        // Sessions hold the job description trimmed.
        const QStringView trimmed = trimmedView(*sheet);
        if (!trimmed.isEmpty() && trimmed != trimmedView(session.rawJobDescription)
            && !std::any_of(m_sessions.cbegin(), m_sessions.cend(),
                            [&](const JDSession &saved) { return trimmedView(saved.rawJobDescription) == trimmed; }))
            texts << QStringLiteral("the job description");
    }
    if (!m_model)
        return texts;
    const struct
    {
        QString now;
        std::optional<QString> JDSession::*field;
        const char *name;
    } notes[] = {
        {m_model->companyIntel(), &JDSession::companyIntel, "the company intel"},
        {m_model->compensationIntel(), &JDSession::compensationIntel, "the compensation notes"},
    };
    for (const auto &note : notes) {
        const auto held = [&note](const JDSession &saved) { return (saved.*note.field).value_or(QString()); };
        if (!TextTrim::isBlank(note.now) && note.now != held(session) && !isSaved(note.now, held))
            texts << QString::fromLatin1(note.name);
    }
    return texts;
}

QString JDHistoryController::replaceQuestion()
{
    return QStringLiteral("Replace unsaved text?");
}

QString JDHistoryController::replaceExplanation(const QString &title, const QStringList &texts)
{
    QString listed = texts.value(0);
    for (qsizetype i = 1; i < texts.size(); ++i)
        listed += (i + 1 == texts.size() ? QStringLiteral(" and ") : QStringLiteral(", ")) + texts.at(i);
    return QStringLiteral("Loading \u201C%1\u201D replaces %2 in the sheet, which no saved session holds.")
        .arg(title, listed);
}

void JDHistoryController::forgetActiveSession(const QSet<QString> &deletedIds)
{
    // A deleted active session must not stay active: the next activation
    // would be skipped as unchanged and point at a row that is gone.
    if (m_model && m_model->activeJDSessionId() && deletedIds.contains(*m_model->activeJDSessionId()))
        m_model->setActiveJDSessionId(std::nullopt);
}

void JDHistoryController::deleteSessionById(const JDSession &session)
{
    try {
        database()->deleteJDSession(session.id);
    } catch (...) {
        setLoadError(QStringLiteral("Delete failed: ") + UserFacingError::describe(std::current_exception()));
        return;
    }
    setLoadError(std::nullopt);
    QList<JDSession> remaining = m_sessions;
    remaining.removeIf([&session](const JDSession &row) { return row.id == session.id; });
    setSessions(remaining);
    forgetActiveSession({session.id});
}

void JDHistoryController::deleteSessions(const QSet<int> &positions)
{
    QList<int> ordered(positions.begin(), positions.end());
    std::sort(ordered.begin(), ordered.end());
    const QList<JDSession> before = m_sessions;
    QSet<QString> deleted;
    std::optional<QString> firstError;
    for (int position : ordered) {
        if (position < 0 || position >= before.size())
            continue;
        try {
            database()->deleteJDSession(before.at(position).id);
            deleted.insert(before.at(position).id);
        } catch (...) {
            if (!firstError)
                firstError = UserFacingError::describe(std::current_exception());
        }
    }
    QList<JDSession> remaining = before;
    remaining.removeIf([&deleted](const JDSession &row) { return deleted.contains(row.id); });
    setSessions(remaining);
    forgetActiveSession(deleted);
    setLoadError(firstError ? std::optional<QString>(QStringLiteral("Delete failed: ") + *firstError) : std::nullopt);
}

QString JDHistoryController::exportText(const JDSession &session)
{
    return PrepExport::sessionMarkdown(session);
}

QString JDHistoryController::exportFileName(const JDSession &session)
{
    return PrepExport::sessionFileName(session.title);
}
