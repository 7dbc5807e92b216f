#pragma once

#include <QString>

#include <optional>

class AdvisoryManager;
class AppModel;
class DatabaseManager;

// Keeping the result of a meeting-minutes stream: the state's minutes and,
// when the user keeps transcripts, a meeting record in the local store.
class MeetingMinutes
{
public:
    MeetingMinutes() = delete;

    // Right after the minutes stream ended: when it succeeded in the summary
    // mode, the advice text becomes the state's minutes and, with a transcript,
    // a meeting record. Otherwise nothing changes.
    static void persistGeneratedSummary(AppModel &model, const std::optional<QString> &transcript,
                                        const AdvisoryManager &advisory, DatabaseManager &database);
    // Stores a record with the trimmed minutes when retention is on and the
    // minutes are not blank. Never throws: a failed save is logged.
    static void persistMeetingRecord(const QString &minutes, const QString &transcript, DatabaseManager &database);
    // Stores the transcript with empty minutes (retention on, transcript not
    // blank): a call whose minutes failed keeps its transcript.
    static void persistTranscriptOnly(const QString &transcript, DatabaseManager &database);
    // Whether the last stream's result would be kept by persistGeneratedSummary.
    static bool lastStreamGaveMinutes(const AppModel &model, const AdvisoryManager &advisory);
};
