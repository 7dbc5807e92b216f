#pragma once

#include <QString>

#include <optional>

class AdvisoryManager;
class AppModel;
class DatabaseManager;

// Keeping the results of meeting-minutes streams: the state's minutes and,
// when the user keeps transcripts, meeting records in the local store. A
// record belongs to the account signed in when its minutes request started.
// A call that Stop Listening ended gets one record: its transcript alone when
// no minutes come, and a newer minutes request of the same call (the hot key
// pressed while the stop's minutes stream) takes that record over. Minutes
// asked for again over the transcript of the record stored last, under the
// same account, are that call's: they replace its minutes rather than add a
// second record; a transcript that grew since is a new record. A call is
// told by its speech, not its speaker tags: naming a speaker between two
// requests leaves the same call, whose record takes the new names. Main
// thread only.
class MeetingMinutes
{
public:
    // One minutes request, taken before its stream starts.
    struct Request
    {
        quint64 number = 0;
        QString transcript;
        // Signed in when the request started; none: signed out.
        std::optional<QString> owner;
    };

    MeetingMinutes(AppModel &model, const AdvisoryManager &advisory, DatabaseManager &database);
    MeetingMinutes(const MeetingMinutes &) = delete;
    MeetingMinutes &operator=(const MeetingMinutes &) = delete;

    // Before a minutes stream starts. `endsCall`: the call is over, so its
    // transcript is stored even when no minutes come.
    Request begin(const QString &transcript, bool endsCall);
    // Right after that stream ended: when it succeeded in the summary mode, the
    // advice text becomes the state's minutes (unless the account changed
    // since) and, with a transcript, a meeting record of the request's account.
    // A request replaced by a newer minutes request stores nothing of its own.
    void persistGeneratedSummary(const Request &request);
    // A call ended without minutes (the panic hide): its transcript goes into
    // the history of the account signed in now, unless it is there already.
    void keepEndedCall(const QString &transcript);
    // The transcript was cleared (a new call, a panic): minutes asked for from
    // now on are not the stored call's, even over a transcript that reads the same.
    void forgetStoredCall();

    // Whether the last stream of the advice text ended normally in the summary mode.
    static bool lastStreamGaveMinutes(const AppModel &model, const AdvisoryManager &advisory);

    // A labelled transcript without its speaker tags: each "[time] [speaker]
    // text" line as "[time] text", other lines as they are.
    static QString speechOf(const QString &transcript);

private:
    // The record stored last, by this object.
    struct StoredRecord
    {
        QString id;
        QString speech; // its transcript's, see speechOf()
        std::optional<QString> owner;
    };

    // Keeps the trimmed minutes with the transcript when retention is on and
    // the minutes are not blank: in the record of the same call when there is
    // one, else in a new record. Never throws: a failed save is logged.
    void keepMinutes(const QString &minutes, const QString &transcript, const std::optional<QString> &owner);
    // Stores the transcript with empty minutes (retention on, transcript not
    // blank, no record of that call yet): a call whose minutes failed keeps
    // its transcript.
    void keepTranscript(const QString &transcript, const std::optional<QString> &owner);
    bool isStoredCall(const QString &transcript, const std::optional<QString> &owner) const;
    void storeNewRecord(const QString &minutes, const QString &transcript, const std::optional<QString> &owner);

    AppModel &m_model;
    const AdvisoryManager &m_advisory;
    DatabaseManager &m_database;
    quint64 m_lastRequest = 0;
    // The request that stores the record of the call Stop Listening ended.
    std::optional<quint64> m_callKeeper;
    QString m_callSpeech;
    std::optional<QString> m_callOwner;
    std::optional<StoredRecord> m_stored;
};
