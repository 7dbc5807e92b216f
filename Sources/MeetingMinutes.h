#pragma once

#include <QObject>
#include <QString>

#include <optional>

class AdvisoryManager;
class AppModel;
class DatabaseManager;

// Keeping the results of meeting-minutes streams: the state's minutes and,
// when the user keeps transcripts, meeting records in the local store. A
// record belongs to the account signed in when its minutes request started.
// A call that ends (Stop Listening, quitting) goes into the history at once,
// its transcript alone; the minutes asked for then are added to that record
// when they arrive, whatever happens meanwhile (a new call, a quit), and a
// newer minutes request of the same call (the hot key pressed while the
// stop's minutes stream) answers for it instead. Minutes asked for again
// over the transcript of the record stored last, under the same account, are
// that call's: they replace its minutes rather than add a second record; a
// transcript that grew since is a new record. A call is told by its speech,
// not its speaker tags: naming a speaker between two requests leaves the same
// call, whose record takes the new names. A record deleted while its minutes
// were being written stays deleted. Main thread only.
class MeetingMinutes : public QObject
{
    Q_OBJECT

public:
    // One minutes request, taken before its stream starts.
    struct Request
    {
        quint64 number = 0;
        QString transcript;
        // Signed in when the request started; none: signed out.
        std::optional<QString> owner;
        // The record of the same call in the history when the request
        // started, which its minutes go into.
        std::optional<QString> recordId;
    };

    MeetingMinutes(AppModel &model, const AdvisoryManager &advisory, DatabaseManager &database,
                   QObject *parent = nullptr);

    // Before a minutes stream starts.
    Request begin(const QString &transcript);
    // Right after that stream ended: when it succeeded in the summary mode, the
    // advice text becomes the state's minutes (unless the account changed
    // since) and, with a transcript, goes into the call's record of the
    // request's account (a new one when there was none). A request replaced
    // by a newer minutes request stores nothing of its own.
    void persistGeneratedSummary(const Request &request);
    // The call is over: its transcript goes into the history now, with no
    // minutes yet, unless that call is there already (or the user keeps no
    // transcripts). True when it wrote a record.
    bool keepEndedCall(const QString &transcript);
    // The transcript was cleared (a new call, a panic): minutes asked for from
    // now on are not the stored call's, even over a transcript that reads the same.
    void forgetStoredCall();

    // Minutes requests begun whose results have not been kept yet.
    int pendingRequests() const { return m_pending; }

    // Whether the last stream of the advice text ended normally in the summary mode.
    static bool lastStreamGaveMinutes(const AppModel &model, const AdvisoryManager &advisory);

    // A labelled transcript without its speaker tags: each "[time] [speaker]
    // text" line as "[time] text", other lines as they are.
    static QString speechOf(const QString &transcript);

Q_SIGNALS:
    // The last pending minutes request has been kept (or came to nothing).
    void allKept();

private:
    // The record stored last, by this object.
    struct StoredRecord
    {
        QString id;
        QString speech; // its transcript's, see speechOf()
        std::optional<QString> owner;
    };

    // Keeps the trimmed minutes with the transcript when retention is on and
    // the minutes are not blank: in the request's record when it has one,
    // else in a new record. Never throws: a failed save is logged.
    void keepMinutes(const QString &minutes, const Request &request);
    bool isStoredCall(const QString &transcript, const std::optional<QString> &owner) const;
    // False when the save failed (it is logged).
    bool storeNewRecord(const QString &minutes, const QString &transcript, const std::optional<QString> &owner);

    AppModel &m_model;
    const AdvisoryManager &m_advisory;
    DatabaseManager &m_database;
    quint64 m_lastRequest = 0;
    int m_pending = 0;
    std::optional<StoredRecord> m_stored;
};
