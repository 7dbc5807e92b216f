#include "MeetingMinutes.h"

#include "Account.h"
#include "AdvisoryManager.h"
#include "AppModel.h"
#include "DatabaseManager.h"
#include "KelvrinLogger.h"
#include "TranscriptLineParts.h"
#include "TranscriptRetention.h"
#include "UserFacingError.h"

#include <QScopeGuard>
#include <QUuid>

namespace {

void logSaveFailure(const std::exception_ptr &failure)
{
    qCWarning(KelvrinLogger::app()).noquote()
        << QStringLiteral("Failed to save meeting record: %1").arg(UserFacingError::describe(failure));
}

} // namespace

QString MeetingMinutes::speechOf(const QString &transcript)
{
    QStringList lines = transcript.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        const TranscriptLineParts parts = TranscriptLineParts::parse(line);
        if (!parts.speaker.isEmpty())
            line = QLatin1Char('[') + parts.timestamp + QStringLiteral("] ") + parts.text;
    }
    return lines.join(QLatin1Char('\n'));
}

MeetingMinutes::MeetingMinutes(AppModel &model, const AdvisoryManager &advisory, DatabaseManager &database,
                               QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_advisory(advisory)
    , m_database(database)
{
}

bool MeetingMinutes::lastStreamGaveMinutes(const AppModel &model, const AdvisoryManager &advisory)
{
    return advisory.lastAdvisoryStreamSucceeded() && model.lastAdvisoryMode() == AdvisoryMode::summary;
}

MeetingMinutes::Request MeetingMinutes::begin(const QString &transcript)
{
    Request request{++m_lastRequest, transcript, Account::currentPrincipalId(), std::nullopt};
    ++m_pending;
    if (isStoredCall(transcript, request.owner)) {
        // Deleted from the history since: the minutes asked for now are kept
        // as a record of their own.
        bool stillThere = true;
        try {
            stillThere = m_database.loadMeetingRecord(m_stored->id).has_value();
        } catch (...) {
            // The store fails as a whole; the update will say so.
        }
        if (stillThere)
            request.recordId = m_stored->id;
    }
    return request;
}

void MeetingMinutes::persistGeneratedSummary(const Request &request)
{
    const auto kept = qScopeGuard([this] {
        if (m_pending > 0 && --m_pending == 0)
            Q_EMIT allKept();
    });
    // Replaced by a newer minutes request, which answers for the call; the
    // stream flags are that request's by now.
    if (request.number != m_lastRequest || !lastStreamGaveMinutes(m_model, m_advisory))
        return;
    const QString minutes = m_model.advisoryText();
    // The minutes of another account's call never become this one's.
    if (Account::currentPrincipalId() == request.owner)
        m_model.setMeetingMinutes(minutes);
    if (!request.transcript.isEmpty())
        keepMinutes(minutes, request);
}

bool MeetingMinutes::keepEndedCall(const QString &transcript)
{
    const std::optional<QString> owner = Account::currentPrincipalId();
    // That call's record holds this transcript already, with any minutes it
    // got (or the user deleted it, and it stays deleted).
    if (!TranscriptRetention::isEnabled() || transcript.trimmed().isEmpty() || isStoredCall(transcript, owner))
        return false;
    return storeNewRecord(QString(), transcript, owner);
}

void MeetingMinutes::forgetStoredCall()
{
    m_stored.reset();
}

bool MeetingMinutes::isStoredCall(const QString &transcript, const std::optional<QString> &owner) const
{
    return m_stored && m_stored->speech == speechOf(transcript) && m_stored->owner == owner;
}

void MeetingMinutes::keepMinutes(const QString &minutes, const Request &request)
{
    if (!TranscriptRetention::isEnabled())
        return;
    const QString trimmed = minutes.trimmed();
    if (trimmed.isEmpty())
        return;
    if (request.recordId) {
        try {
            // The record takes the speakers' names as they stand now too. One
            // the user deleted while the minutes were written stays deleted.
            m_database.updateMeetingRecordMinutes(*request.recordId, trimmed, request.owner, request.transcript);
        } catch (...) {
            logSaveFailure(std::current_exception());
        }
        return;
    }
    storeNewRecord(trimmed, request.transcript, request.owner);
}

bool MeetingMinutes::storeNewRecord(const QString &minutes, const QString &transcript,
                                    const std::optional<QString> &owner)
{
    MeetingRecord record;
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QDateTime now = QDateTime::currentDateTime();
    record.title = MeetingRecord::defaultTitle(now);
    record.minutes = minutes;
    record.transcript = transcript;
    record.createdAt = now;
    try {
        m_database.saveMeetingRecord(record, owner);
    } catch (...) {
        logSaveFailure(std::current_exception());
        return false;
    }
    m_stored = StoredRecord{record.id, speechOf(transcript), owner};
    return true;
}
