#include "MeetingMinutes.h"

#include "Account.h"
#include "AdvisoryManager.h"
#include "AppModel.h"
#include "DatabaseManager.h"
#include "KelvrinLogger.h"
#include "TranscriptRetention.h"
#include "UserFacingError.h"

#include <QUuid>

namespace {

void saveRecord(const QString &minutes, const QString &transcript, const std::optional<QString> &owner,
                DatabaseManager &database)
{
    MeetingRecord record;
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QDateTime now = QDateTime::currentDateTime();
    record.title = MeetingRecord::defaultTitle(now);
    record.minutes = minutes;
    record.transcript = transcript;
    record.createdAt = now;
    try {
        database.saveMeetingRecord(record, owner);
    } catch (const UserFacingError &error) {
        qCWarning(KelvrinLogger::app()).noquote()
            << QStringLiteral("Failed to save meeting record: %1").arg(error.description());
    } catch (const std::exception &error) {
        qCWarning(KelvrinLogger::app()).noquote()
            << QStringLiteral("Failed to save meeting record: %1").arg(QString::fromUtf8(error.what()));
    }
}

} // namespace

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
    // The same transcript under the same account while the ended call's
    // record is still owed is that call: the newer request owes it now.
    const bool sameCall = m_callKeeper && m_callTranscript == transcript && m_callOwner == request.owner;
    if (endsCall || sameCall) {
        m_callKeeper = request.number;
        m_callTranscript = transcript;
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
        m_callTranscript.clear();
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
            persistMeetingRecord(minutes, request.transcript, request.owner, m_database);
            return;
        }
    }
    // Minutes that failed, were replaced or came back blank still leave the
    // ended call's transcript in the history; a panic wipes it instead.
    if (keepsCall && !m_model.isPanicked())
        persistTranscriptOnly(request.transcript, request.owner, m_database);
}

void MeetingMinutes::persistMeetingRecord(const QString &minutes, const QString &transcript,
                                          const std::optional<QString> &owner, DatabaseManager &database)
{
    if (!TranscriptRetention::isEnabled())
        return;
    const QString trimmed = minutes.trimmed();
    if (trimmed.isEmpty())
        return;
    saveRecord(trimmed, transcript, owner, database);
}

void MeetingMinutes::persistTranscriptOnly(const QString &transcript, const std::optional<QString> &owner,
                                           DatabaseManager &database)
{
    if (!TranscriptRetention::isEnabled() || transcript.trimmed().isEmpty())
        return;
    saveRecord(QString(), transcript, owner, database);
}
