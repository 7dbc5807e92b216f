#include "MeetingMinutes.h"

#include "Account.h"
#include "AdvisoryManager.h"
#include "AppModel.h"
#include "DatabaseManager.h"
#include "KelvrinLogger.h"
#include "TranscriptLineParts.h"
#include "TranscriptRetention.h"
#include "UserFacingError.h"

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

MeetingMinutes::MeetingMinutes(AppModel &model, const AdvisoryManager &advisory, DatabaseManager &database)
    : m_model(model)
    , m_advisory(advisory)
    , m_database(database)
{
}

bool MeetingMinutes::lastStreamGaveMinutes(const AppModel &model, const AdvisoryManager &advisory)
{
    return advisory.lastAdvisoryStreamSucceeded() && model.lastAdvisoryMode() == AdvisoryMode::summary;
}

MeetingMinutes::Request MeetingMinutes::begin(const QString &transcript, bool endsCall)
{
    Request request{++m_lastRequest, transcript, Account::currentPrincipalId()};
    // The same speech under the same account while the ended call's record
    // is still owed is that call: the newer request owes it now.
    const QString speech = speechOf(transcript);
    const bool sameCall = m_callKeeper && m_callSpeech == speech && m_callOwner == request.owner;
    if (endsCall || sameCall) {
        m_callKeeper = request.number;
        m_callSpeech = speech;
        m_callOwner = request.owner;
    }
    return request;
}

void MeetingMinutes::persistGeneratedSummary(const Request &request)
{
    const bool newest = request.number == m_lastRequest;
    const bool keepsCall = m_callKeeper == request.number;
    if (keepsCall) {
        m_callKeeper.reset();
        m_callSpeech.clear();
        m_callOwner.reset();
    }
    // Replaced by a newer minutes request, which answers for the call; the
    // stream flags are that request's by now.
    if (!newest && !keepsCall)
        return;
    if (newest && lastStreamGaveMinutes(m_model, m_advisory)) {
        const QString minutes = m_model.advisoryText();
        // The minutes of another account's call never become this one's.
        if (Account::currentPrincipalId() == request.owner)
            m_model.setMeetingMinutes(minutes);
        if (!request.transcript.isEmpty() && !minutes.trimmed().isEmpty()) {
            keepMinutes(minutes, request.transcript, request.owner);
            return;
        }
    }
    // Minutes that failed, were replaced or came back blank still leave the
    // ended call's transcript in the history (a panic since has kept it).
    if (keepsCall && !m_model.isPanicked())
        keepTranscript(request.transcript, request.owner);
}

void MeetingMinutes::keepEndedCall(const QString &transcript)
{
    keepTranscript(transcript, Account::currentPrincipalId());
}

void MeetingMinutes::forgetStoredCall()
{
    m_stored.reset();
}

bool MeetingMinutes::isStoredCall(const QString &transcript, const std::optional<QString> &owner) const
{
    return m_stored && m_stored->speech == speechOf(transcript) && m_stored->owner == owner;
}

void MeetingMinutes::keepMinutes(const QString &minutes, const QString &transcript,
                                 const std::optional<QString> &owner)
{
    if (!TranscriptRetention::isEnabled())
        return;
    const QString trimmed = minutes.trimmed();
    if (trimmed.isEmpty())
        return;
    if (isStoredCall(transcript, owner)) {
        try {
            // The record takes the speakers' names as they stand now too.
            if (m_database.updateMeetingRecordMinutes(m_stored->id, trimmed, owner, transcript))
                return;
        } catch (...) {
            logSaveFailure(std::current_exception());
            return;
        }
        // Deleted from the history since: the minutes asked for now are kept
        // as a record of their own.
    }
    storeNewRecord(trimmed, transcript, owner);
}

void MeetingMinutes::keepTranscript(const QString &transcript, const std::optional<QString> &owner)
{
    if (!TranscriptRetention::isEnabled() || transcript.trimmed().isEmpty())
        return;
    // That call's record holds this transcript already, with any minutes it
    // got (or the user deleted it, and it stays deleted).
    if (isStoredCall(transcript, owner))
        return;
    storeNewRecord(QString(), transcript, owner);
}

void MeetingMinutes::storeNewRecord(const QString &minutes, const QString &transcript,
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
        return;
    }
    m_stored = StoredRecord{record.id, speechOf(transcript), owner};
}
