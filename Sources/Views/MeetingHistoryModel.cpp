#include "MeetingHistoryModel.h"

#include "AccountNotifier.h"
#include "AppModel.h"
#include "DatabaseManager.h"
#include "DisplayDates.h"
#include "EditorTextShape.h"
#include "MarkdownFile.h"
#include "MeetingExport.h"
#include "MeetingListModel.h"
#include "OverlaySettings.h"
#include "RelativeDateText.h"
#include "UserFacingError.h"

#include <QTimer>

namespace {

QString describe()
{
    return UserFacingError::describe(std::current_exception());
}

} // namespace

MeetingHistoryModel::MeetingHistoryModel(OverlaySettings &settings, Options options, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_database(options.database)
    , m_state(options.state)
    , m_clock(std::move(options.clock))
    , m_locale(options.locale)
    , m_zone(options.zone)
    , m_list(new MeetingListModel(m_locale, m_zone, this))
    , m_detailAge(new RelativeDateText(m_clock, this))
{
    connect(&m_settings, &OverlaySettings::transcriptRetentionEnabledChanged, this,
            &MeetingHistoryModel::retentionChanged);
    // Any change of who is signed in shows that account's meetings; a
    // repeated signal only reads the list again.
    AccountNotifier &notifier = AccountNotifier::instance();
    connect(&notifier, &AccountNotifier::didSignIn, this, &MeetingHistoryModel::reloadForAccountChange);
    connect(&notifier, &AccountNotifier::didSignOut, this, &MeetingHistoryModel::reloadForAccountChange);
    connect(&notifier, &AccountNotifier::accountChanged, this, &MeetingHistoryModel::reloadForAccountChange);
}

MeetingHistoryModel::~MeetingHistoryModel() = default;

DatabaseManager &MeetingHistoryModel::database() const
{
    return m_database ? *m_database : DatabaseManager::shared();
}

void MeetingHistoryModel::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    reload();
    scheduleDetailLoad();
}

void MeetingHistoryModel::setShown(bool shown)
{
    m_detailAge->setShown(shown);
}

const QList<MeetingRecordSummary> &MeetingHistoryModel::records() const
{
    return m_list->summaries();
}

void MeetingHistoryModel::setSelection(const std::optional<QString> &id)
{
    if (id == m_selection)
        return;
    m_selection = id;
    ++m_detailGeneration;
    // A new selection starts without the previous one's errors.
    m_loadError.reset();
    m_actionError.reset();
    updateDetailAge();
    Q_EMIT selectionChanged();
    Q_EMIT errorsChanged();
    Q_EMIT detailChanged();
    scheduleDetailLoad();
}

std::optional<MeetingRecordSummary> MeetingHistoryModel::selectedSummary() const
{
    if (!m_selection)
        return std::nullopt;
    for (const MeetingRecordSummary &summary : records()) {
        if (summary.id == *m_selection)
            return summary;
    }
    return std::nullopt;
}

MeetingHistoryModel::Pane MeetingHistoryModel::pane() const
{
    if (m_detailRecord && m_selection && m_detailRecord->id == *m_selection)
        return Pane::Loaded;
    if (m_selection)
        return Pane::Pending;
    if (m_loadError)
        return Pane::Error;
    return Pane::Placeholder;
}

std::optional<QString> MeetingHistoryModel::detailNotice() const
{
    if (m_actionError)
        return m_actionError;
    // A failed clear-all concerns the shown meeting too: it was not deleted.
    if (m_loadError && m_loadErrorSource == ErrorSource::ClearAll)
        return m_loadError;
    if (m_detailRecord)
        return partNotice(*m_detailRecord);
    return std::nullopt;
}

std::optional<QString> MeetingHistoryModel::partNotice(const MeetingRecord &record)
{
    QStringList inPart;
    if (shownMinutes(record.minutes).size() < record.minutes.size())
        inPart << QStringLiteral("the minutes");
    if (shownTranscript(record.transcript).size() < record.transcript.size())
        inPart << QStringLiteral("the transcript");
    if (inPart.isEmpty())
        return std::nullopt;
    return QStringLiteral("Only the beginning of %1 shows here; Export writes the whole meeting.")
        .arg(inPart.join(QStringLiteral(" and ")));
}

bool MeetingHistoryModel::isPersistenceDegraded() const
{
    return database().isPersistenceDegraded();
}

std::optional<QString> MeetingHistoryModel::setAsideHistoryPath() const
{
    return database().quarantinedThisLaunch();
}

bool MeetingHistoryModel::isRetentionEnabled() const
{
    return m_settings.transcriptRetentionEnabled();
}

MeetingHistoryModel::EmptyState MeetingHistoryModel::emptyState() const
{
    if (isRetentionEnabled()) {
        return {QStringLiteral("No meetings yet"), QStringLiteral("clock.badge.questionmark"),
                QStringLiteral("Generate meeting minutes after a call and it'll be saved here.")};
    }
    return {QStringLiteral("History is off in Settings"), QStringLiteral("clock.badge.xmark"),
            QStringLiteral("New calls won't be saved while this is off. Turn \u201cSave meeting minutes & "
                           "transcripts\u201d back on in Settings to resume saving.")};
}

QString MeetingHistoryModel::longDate(const QDateTime &moment) const
{
    return DisplayDates::longDate(moment, m_locale, m_zone);
}

QString MeetingHistoryModel::relativeDate(const QDateTime &moment) const
{
    return DisplayDates::relative(moment, m_clock->now());
}

void MeetingHistoryModel::reload()
{
    try {
        QList<MeetingRecordSummary> summaries = database().loadMeetingRecordSummaries();
        m_list->setSummaries(summaries);
        if (m_loadError && m_loadErrorSource != ErrorSource::Detail)
            setLoadError(std::nullopt, ErrorSource::List);
        Q_EMIT recordsChanged();
        // The pending pane names the selected row from the list.
        updateDetailAge();
        Q_EMIT detailChanged();
    } catch (...) {
        setLoadError(describe(), ErrorSource::List);
    }
}

void MeetingHistoryModel::reloadForAccountChange()
{
    if (!m_appeared)
        return;
    setSelection(std::nullopt);
    // Nothing of the previous account stays listed, counted or loaded, also
    // when the next account's list cannot be read.
    m_list->setSummaries({});
    Q_EMIT recordsChanged();
    setDetailRecord(std::nullopt);
    reload();
}

void MeetingHistoryModel::scheduleDetailLoad()
{
    const quint64 generation = m_detailGeneration;
    QTimer::singleShot(0, this, [this, generation] { loadDetail(generation); });
}

void MeetingHistoryModel::loadDetail(quint64 generation)
{
    // A later selection took over before this load began.
    if (generation != m_detailGeneration)
        return;
    if (!m_selection) {
        setDetailRecord(std::nullopt);
        return;
    }
    const QString id = *m_selection;
    std::optional<MeetingRecord> record;
    std::optional<QString> error;
    try {
        record = database().loadMeetingRecord(id);
        if (!record)
            error = unavailableText();
    } catch (...) {
        error = QStringLiteral("Couldn't load this meeting: ") + describe();
    }
    // Only the result for the selection as it stands now is applied.
    if (!m_selection || *m_selection != id || generation != m_detailGeneration)
        return;
    if (record)
        setDetailRecord(record);
    else
        setLoadError(error, ErrorSource::Detail);
}

void MeetingHistoryModel::setDetailRecord(const std::optional<MeetingRecord> &record)
{
    m_detailRecord = record;
    updateDetailAge();
    Q_EMIT detailChanged();
}

void MeetingHistoryModel::updateDetailAge()
{
    // The meeting the pane names: the loaded record, else the selected row.
    std::optional<QDateTime> moment;
    if (pane() == Pane::Loaded)
        moment = m_detailRecord->createdAt;
    else if (const std::optional<MeetingRecordSummary> summary = selectedSummary())
        moment = summary->createdAt;
    m_detailAge->setMoment(moment);
}

void MeetingHistoryModel::setLoadError(const std::optional<QString> &error, ErrorSource source)
{
    if (error == m_loadError && source == m_loadErrorSource)
        return;
    m_loadError = error;
    m_loadErrorSource = source;
    Q_EMIT errorsChanged();
}

void MeetingHistoryModel::setActionError(const std::optional<QString> &error)
{
    if (error == m_actionError)
        return;
    m_actionError = error;
    Q_EMIT errorsChanged();
}

void MeetingHistoryModel::deleteShown()
{
    if (pane() != Pane::Loaded)
        return;
    const QString id = m_detailRecord->id;
    const QString minutes = m_detailRecord->minutes;
    try {
        database().deleteMeetingRecord(id);
    } catch (...) {
        // A privacy delete never fails quietly: the row stays, and says why.
        setActionError(QStringLiteral("Delete failed: ") + describe());
        return;
    }
    // The state's last minutes are a copy of this meeting's (a record keeps
    // them trimmed): they go with it.
    if (m_state && !minutes.isEmpty() && m_state->meetingMinutes().trimmed() == minutes)
        m_state->setMeetingMinutes(QString());
    setActionError(std::nullopt);
    if (m_selection == id)
        setSelection(std::nullopt);
    reload();
}

void MeetingHistoryModel::requestClearAll()
{
    if (!canClearAll() || m_confirmingClearAll)
        return;
    m_confirmingClearAll = true;
    Q_EMIT confirmationChanged();
}

QString MeetingHistoryModel::clearAllMessage() const
{
    const qsizetype count = records().size();
    return QStringLiteral("This permanently deletes all ") + QString::number(count) + QStringLiteral(" saved meeting")
        + (count == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" \u2014 minutes and transcripts. This can't be undone.");
}

void MeetingHistoryModel::confirmClearAll()
{
    if (!m_confirmingClearAll)
        return;
    m_confirmingClearAll = false;
    Q_EMIT confirmationChanged();
    clearAll();
}

void MeetingHistoryModel::cancelClearAll()
{
    if (!m_confirmingClearAll)
        return;
    m_confirmingClearAll = false;
    Q_EMIT confirmationChanged();
}

void MeetingHistoryModel::clearAll()
{
    try {
        database().purgeAllMeetingRecords();
    } catch (...) {
        setLoadError(describe(), ErrorSource::ClearAll);
        return;
    }
    // The last minutes are a meeting's too.
    if (m_state)
        m_state->setMeetingMinutes(QString());
    setSelection(std::nullopt);
    reload();
}

QString MeetingHistoryModel::exportFileName() const
{
    return m_detailRecord ? MeetingExport::fileName(m_detailRecord->title) : QString();
}

bool MeetingHistoryModel::exportTo(const MeetingRecord &record, const QString &path)
{
    if (const std::optional<QString> reason = MarkdownFile::writeAtomically(path, MeetingExport::text(record))) {
        setActionError(QStringLiteral("Export failed: ") + *reason);
        return false;
    }
    // The error line speaks of the last action: a success clears it.
    setActionError(std::nullopt);
    return true;
}

QString MeetingHistoryModel::clearAllTitle()
{
    return QStringLiteral("Delete all saved meeting history?");
}

QString MeetingHistoryModel::placeholderText()
{
    return QStringLiteral("Select a meeting to view its minutes and transcript.");
}

QString MeetingHistoryModel::shownMinutes(const QString &minutes)
{
    return shownPart(minutes);
}

QString MeetingHistoryModel::shownTranscript(const QString &transcript)
{
    return shownPart(transcript);
}

QString MeetingHistoryModel::shownPart(const QString &stored)
{
    if (stored.isEmpty())
        return QStringLiteral("\u2014");
    return stored.left(EditorTextShape::readOnlyLength(stored));
}

bool MeetingHistoryModel::wrapsAnywhere(const QString &shown)
{
    // Paragraphs and runs too long to wrap by words quickly.
    return EditorTextShape::check(shown, EditorTextShape::maxReadOnlyChars) != ReadBudget::Stop::none;
}

QString MeetingHistoryModel::unavailableText()
{
    return QStringLiteral("This meeting is no longer available.");
}
