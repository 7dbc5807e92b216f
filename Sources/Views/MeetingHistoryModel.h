#pragma once

#include "MeetingRecord.h"
#include "MeetingRecordSummary.h"
#include "WallClock.h"

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>

class AppModel;
class DatabaseManager;
class MeetingListModel;
class OverlaySettings;
class RelativeDateText;

// The meeting-history window's state and actions, without widgets: the
// current account's saved meetings, the selection with its detail load, the
// errors of each action, the clear-all confirmation and the exports. Every
// store call is synchronous on the main thread; the detail of a new selection
// is read on the next turn of the event loop, and a result that no longer
// matches the selection is dropped.
class MeetingHistoryModel : public QObject
{
    Q_OBJECT

public:
    // What the detail pane shows, the first that applies.
    enum class Pane {
        // The selected meeting's record is loaded.
        Loaded,
        // A meeting is selected and its record is being read (or failed to be).
        Pending,
        // Nothing is selected and there is an error to show.
        Error,
        // Nothing is selected.
        Placeholder,
    };
    Q_ENUM(Pane)

    struct EmptyState
    {
        QString title;
        QString symbol;
        QString description;
    };

    struct Options
    {
        // None: DatabaseManager::shared().
        DatabaseManager *database = nullptr;
        // The app's state, whose last minutes go with the meeting they came
        // from when it is deleted; none: nothing but the store is touched.
        AppModel *state = nullptr;
        std::shared_ptr<WallClock> clock = WallClock::system();
        QLocale locale = QLocale();
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    MeetingHistoryModel(OverlaySettings &settings, Options options, QObject *parent = nullptr);
    ~MeetingHistoryModel() override;

    // The window came on screen: the list is read once and the detail reset.
    void appear();
    // While shown, the loaded meeting's "saved … ago" text is kept current.
    void setShown(bool shown);

    MeetingListModel &list() const { return *m_list; }
    const QList<MeetingRecordSummary> &records() const;
    std::optional<QString> selection() const { return m_selection; }
    void setSelection(const std::optional<QString> &id);
    std::optional<MeetingRecordSummary> selectedSummary() const;
    const std::optional<MeetingRecord> &detailRecord() const { return m_detailRecord; }

    Pane pane() const;
    // The list, clear-all or detail error shown in the pending and error panes.
    std::optional<QString> loadError() const { return m_loadError; }
    // What failed for the shown meeting ("Delete failed: …", "Export failed: …")
    // or a failed clear-all, shown above the loaded meeting until the
    // selection changes; else that the meeting shows in part (partNotice).
    std::optional<QString> detailNotice() const;

    // The degraded-store banner shows whenever this holds.
    bool isPersistenceDegraded() const;
    // Where this launch set aside a history file it could not read; the
    // banner then says so, since the list no longer shows what it held.
    std::optional<QString> setAsideHistoryPath() const;
    bool isRetentionEnabled() const;
    // The empty list's notice, by the retention setting.
    EmptyState emptyState() const;

    // The named meeting's age ("5 minutes ago"), kept current while shown.
    RelativeDateText &detailAge() const { return *m_detailAge; }
    // Any date alone in the locale's long form (the rows show this).
    QString longDate(const QDateTime &moment) const;
    QString relativeDate(const QDateTime &moment) const;

    void deleteShown();

    bool canClearAll() const { return !records().isEmpty(); }
    bool isConfirmingClearAll() const { return m_confirmingClearAll; }
    void requestClearAll();
    // The dialog's message for the list as it stands.
    QString clearAllMessage() const;
    void confirmClearAll();
    void cancelClearAll();

    // The name proposed for exporting the loaded meeting.
    QString exportFileName() const;
    // Writes the meeting (as it was when the export began) to the path the
    // user chose; a failure shows "Export failed: " and the reason above the
    // loaded meeting. Returns whether the file was written.
    bool exportTo(const MeetingRecord &record, const QString &path);

    // The loaded meeting's minutes and transcript as the detail pane shows
    // them: "—" for an empty one, otherwise whole, or, past what a read-only
    // text sets quickly (EditorTextShape::readOnlyLength), their beginning,
    // which partNotice says; Export writes them whole.
    static QString shownMinutes(const QString &minutes);
    static QString shownTranscript(const QString &transcript);
    static std::optional<QString> partNotice(const MeetingRecord &record);
    // Whether a shown text has a paragraph or a run too long to wrap at word
    // boundaries quickly: the pane then wraps it anywhere.
    static bool wrapsAnywhere(const QString &shown);

    static QString clearAllTitle();
    static QString placeholderText();
    static QString unavailableText();

Q_SIGNALS:
    void recordsChanged();
    void selectionChanged();
    void detailChanged();
    void errorsChanged();
    void retentionChanged();
    void confirmationChanged();

private:
    static QString shownPart(const QString &stored);

    enum class ErrorSource { List, ClearAll, Detail };

    DatabaseManager &database() const;
    void reload();
    void reloadForAccountChange();
    void scheduleDetailLoad();
    void loadDetail(quint64 generation);
    void setLoadError(const std::optional<QString> &error, ErrorSource source);
    void setActionError(const std::optional<QString> &error);
    void setDetailRecord(const std::optional<MeetingRecord> &record);
    void updateDetailAge();
    void clearAll();

    OverlaySettings &m_settings;
    DatabaseManager *m_database;
    QPointer<AppModel> m_state;
    std::shared_ptr<WallClock> m_clock;
    QLocale m_locale;
    QTimeZone m_zone;
    MeetingListModel *m_list;
    RelativeDateText *m_detailAge;
    std::optional<QString> m_selection;
    std::optional<MeetingRecord> m_detailRecord;
    std::optional<QString> m_loadError;
    ErrorSource m_loadErrorSource = ErrorSource::List;
    std::optional<QString> m_actionError;
    bool m_confirmingClearAll = false;
    bool m_appeared = false;
    // Bumped on every selection change; a scheduled or finished load of an older one is dropped.
    quint64 m_detailGeneration = 0;
};
