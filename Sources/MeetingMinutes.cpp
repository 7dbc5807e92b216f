#include "MeetingMinutes.h"

#include "AdvisoryManager.h"
#include "AppModel.h"
#include "DatabaseManager.h"
#include "KelvrinLogger.h"
#include "TranscriptRetention.h"
#include "UserFacingError.h"

#include <QUuid>

namespace {

void saveRecord(const QString &minutes, const QString &transcript, DatabaseManager &database)
{
    MeetingRecord record;
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QDateTime now = QDateTime::currentDateTime();
    record.title = MeetingRecord::defaultTitle(now);
    record.minutes = minutes;
    record.transcript = transcript;
    record.createdAt = now;
    try {
        database.saveMeetingRecord(record);
    } catch (const UserFacingError &error) {
        qCWarning(KelvrinLogger::app()).noquote()
            << QStringLiteral("Failed to save meeting record: %1").arg(error.description());
    } catch (const std::exception &error) {
        qCWarning(KelvrinLogger::app()).noquote()
            << QStringLiteral("Failed to save meeting record: %1").arg(QString::fromUtf8(error.what()));
    }
}

} // namespace

bool MeetingMinutes::lastStreamGaveMinutes(const AppModel &model, const AdvisoryManager &advisory)
{
    return advisory.lastAdvisoryStreamSucceeded() && model.lastAdvisoryMode() == AdvisoryMode::summary;
}

void MeetingMinutes::persistGeneratedSummary(AppModel &model, const std::optional<QString> &transcript,
                                             const AdvisoryManager &advisory, DatabaseManager &database)
{
    if (!lastStreamGaveMinutes(model, advisory))
        return;
    const QString minutes = model.advisoryText();
    model.setMeetingMinutes(minutes);
    if (transcript && !transcript->isEmpty())
        persistMeetingRecord(minutes, *transcript, database);
}

void MeetingMinutes::persistMeetingRecord(const QString &minutes, const QString &transcript, DatabaseManager &database)
{
    if (!TranscriptRetention::isEnabled())
        return;
    const QString trimmed = minutes.trimmed();
    if (trimmed.isEmpty())
        return;
    saveRecord(trimmed, transcript, database);
}

void MeetingMinutes::persistTranscriptOnly(const QString &transcript, DatabaseManager &database)
{
    if (!TranscriptRetention::isEnabled() || transcript.trimmed().isEmpty())
        return;
    saveRecord(QString(), transcript, database);
}
