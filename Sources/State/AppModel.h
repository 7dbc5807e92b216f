#pragma once

#include "AdvisoryMode.h"
#include "AdvisoryNotice.h"
#include "CoachingPreset.h"
#include "DepthLevel.h"
#include "InterviewQuestion.h"
#include "JDAnalysis.h"
#include "OverlayMode.h"
#include "ResumeMatch.h"
#include "SalaryGuidance.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <optional>

class UserDefaults;

// The one observable application state, created once by the app and used on
// the main thread only. Every field is a property with a change signal; an
// assignment of an equal value notifies nobody, except for the four derived
// preparation values, which notify on every assignment. Persisted fields write
// their settings key (or keyring item) on every assignment, changed or not,
// except while the state loads.
class AppModel final : public QObject
{
    Q_OBJECT

public:
    using DepthLevel = ::DepthLevel;

private:
    Q_PROPERTY(bool isOverlayVisible READ isOverlayVisible WRITE setIsOverlayVisible NOTIFY isOverlayVisibleChanged)
    Q_PROPERTY(QString advisoryText READ advisoryText WRITE setAdvisoryText NOTIFY advisoryTextChanged)
    Q_PROPERTY(std::optional<AdvisoryMode> lastAdvisoryMode READ lastAdvisoryMode WRITE setLastAdvisoryMode NOTIFY lastAdvisoryModeChanged)
    Q_PROPERTY(QString realtimeAdvisoryText READ realtimeAdvisoryText WRITE setRealtimeAdvisoryText NOTIFY realtimeAdvisoryTextChanged)
    Q_PROPERTY(QString followUpText READ followUpText WRITE setFollowUpText NOTIFY followUpTextChanged)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(bool isStreamingTokens READ isStreamingTokens WRITE setIsStreamingTokens NOTIFY isStreamingTokensChanged)
    Q_PROPERTY(QUuid advisoryGenerationID READ advisoryGenerationID WRITE setAdvisoryGenerationID NOTIFY advisoryGenerationIDChanged)
    Q_PROPERTY(bool isClickThrough READ isClickThrough WRITE setIsClickThrough NOTIFY isClickThroughChanged)
    Q_PROPERTY(bool isPanicked READ isPanicked WRITE setIsPanicked NOTIFY isPanickedChanged)
    Q_PROPERTY(int panicToken READ panicToken WRITE setPanicToken NOTIFY panicTokenChanged)
    Q_PROPERTY(std::optional<QString> credentialWarning READ credentialWarning WRITE setCredentialWarning NOTIFY credentialWarningChanged)
    Q_PROPERTY(bool isTranscriptPanelVisible READ isTranscriptPanelVisible WRITE setIsTranscriptPanelVisible NOTIFY isTranscriptPanelVisibleChanged)
    Q_PROPERTY(bool isAutoDepthEnabled READ isAutoDepthEnabled WRITE setIsAutoDepthEnabled NOTIFY isAutoDepthEnabledChanged)
    Q_PROPERTY(bool isContinuousScreenEnabled READ isContinuousScreenEnabled WRITE setIsContinuousScreenEnabled NOTIFY isContinuousScreenEnabledChanged)
    Q_PROPERTY(std::optional<DepthLevel> suggestedDepth READ suggestedDepth WRITE setSuggestedDepth NOTIFY suggestedDepthChanged)
    Q_PROPERTY(QString depthSuggestionReason READ depthSuggestionReason WRITE setDepthSuggestionReason NOTIFY depthSuggestionReasonChanged)
    Q_PROPERTY(std::optional<QString> activeJDSessionId READ activeJDSessionId WRITE setActiveJDSessionId NOTIFY activeJDSessionIdChanged)
    Q_PROPERTY(CoachingPreset currentPreset READ currentPreset WRITE setCurrentPreset NOTIFY currentPresetChanged)
    Q_PROPERTY(DepthLevel currentDepth READ currentDepth WRITE setCurrentDepth NOTIFY currentDepthChanged)
    Q_PROPERTY(OverlayMode overlayMode READ overlayMode WRITE setOverlayMode NOTIFY overlayModeChanged)
    Q_PROPERTY(QString jobDescription READ jobDescription WRITE setJobDescription NOTIFY jobDescriptionChanged)
    Q_PROPERTY(QString companyIntel READ companyIntel WRITE setCompanyIntel NOTIFY companyIntelChanged)
    Q_PROPERTY(QString compensationIntel READ compensationIntel WRITE setCompensationIntel NOTIFY compensationIntelChanged)
    Q_PROPERTY(QString resumeContent READ resumeContent WRITE setResumeContent NOTIFY resumeContentChanged)
    Q_PROPERTY(std::optional<JDAnalysis> jdAnalysis READ jdAnalysis WRITE setJdAnalysis NOTIFY jdAnalysisChanged)
    Q_PROPERTY(std::optional<SalaryGuidance> salaryGuidance READ salaryGuidance WRITE setSalaryGuidance NOTIFY salaryGuidanceChanged)
    Q_PROPERTY(QList<ResumeMatch> resumeMatches READ resumeMatches WRITE setResumeMatches NOTIFY resumeMatchesChanged)
    Q_PROPERTY(bool isAnalyzingJD READ isAnalyzingJD WRITE setIsAnalyzingJD NOTIFY isAnalyzingJDChanged)
    Q_PROPERTY(QString detectedQuestion READ detectedQuestion WRITE setDetectedQuestion NOTIFY detectedQuestionChanged)
    Q_PROPERTY(QString coachingGuidance READ coachingGuidance WRITE setCoachingGuidance NOTIFY coachingGuidanceChanged)
    Q_PROPERTY(std::optional<InterviewQuestion> matchedQuestion READ matchedQuestion WRITE setMatchedQuestion NOTIFY matchedQuestionChanged)
    Q_PROPERTY(bool isShowingCoaching READ isShowingCoaching WRITE setIsShowingCoaching NOTIFY isShowingCoachingChanged)
    Q_PROPERTY(QString meetingMinutes READ meetingMinutes WRITE setMeetingMinutes NOTIFY meetingMinutesChanged)
    Q_PROPERTY(std::optional<QString> keychainError READ keychainError WRITE setKeychainError NOTIFY keychainErrorChanged)
    Q_PROPERTY(std::optional<QString> panicHotkeyWarning READ panicHotkeyWarning WRITE setPanicHotkeyWarning NOTIFY panicHotkeyWarningChanged)
    // What the display the app runs on keeps the overlay from doing; shown with the issues.
    Q_PROPERTY(std::optional<QString> displayWarning READ displayWarning WRITE setDisplayWarning NOTIFY displayWarningChanged)
    Q_PROPERTY(QString openAIAPIKey READ openAIAPIKey WRITE setOpenAIAPIKey NOTIFY openAIAPIKeyChanged)
    Q_PROPERTY(QString advisoryBaseURL READ advisoryBaseURL WRITE setAdvisoryBaseURL NOTIFY advisoryBaseURLChanged)
    Q_PROPERTY(QString advisoryModel READ advisoryModel WRITE setAdvisoryModel NOTIFY advisoryModelChanged)
    Q_PROPERTY(QString advisoryDeliberationModel READ advisoryDeliberationModel WRITE setAdvisoryDeliberationModel NOTIFY advisoryDeliberationModelChanged)
    Q_PROPERTY(QString advisoryAPIKey READ advisoryAPIKey WRITE setAdvisoryAPIKey NOTIFY advisoryAPIKeyChanged)
    // Computed from the active preset, so it follows every preset change.
    Q_PROPERTY(bool isInterviewMode READ isInterviewMode WRITE setIsInterviewMode NOTIFY currentPresetChanged)

public:
    // Runs the one-time legacy migration, loads the stored settings, and
    // starts observing the account notifications. The API keys come from the
    // keyring in the background (after the migration's move of them), and a
    // plain-text API key then moves into the keyring; a key assigned before
    // the keyring answered is kept. Never fails: every problem falls back to
    // a default.
    explicit AppModel(QObject *parent = nullptr);
    ~AppModel() override;

    // Off: later assignments change only this object, never the stored
    // settings or keyring items (the self-diagnostics' scratch state).
    void setPersistsChanges(bool persists);
    bool persistsChanges() const { return m_persistsChanges; }

    // The API keys reach the keyring in the background, one write at a time
    // and in order; keychainError follows each write's outcome as it lands.
    // True while the launch's read of the keys or a write has not landed yet.
    bool hasPendingKeyringWrites() const { return m_pendingKeyringWrites > 0 || !m_keysLoaded; }

    bool isOverlayVisible() const;
    QString advisoryText() const;
    std::optional<AdvisoryMode> lastAdvisoryMode() const;
    // The notice of the app's own shown beside the answer (a missing context,
    // an import's outcome, a failure), and its kind; none when there is none.
    // A notice never takes the answer's place: advisoryText stays the answer.
    AdvisoryNotice advisoryNotice() const { return m_advisoryNotice; }
    QString advisoryNoticeText() const { return m_advisoryNoticeText; }
    QString realtimeAdvisoryText() const;
    QString followUpText() const;
    QString inputText() const;
    bool isStreamingTokens() const;
    QUuid advisoryGenerationID() const;
    bool isClickThrough() const;
    bool isPanicked() const;
    int panicToken() const;
    std::optional<QString> credentialWarning() const;
    bool isTranscriptPanelVisible() const;
    bool isAutoDepthEnabled() const;
    bool isContinuousScreenEnabled() const;
    std::optional<DepthLevel> suggestedDepth() const;
    QString depthSuggestionReason() const;
    std::optional<QString> activeJDSessionId() const;
    CoachingPreset currentPreset() const;
    DepthLevel currentDepth() const;
    OverlayMode overlayMode() const;
    QString jobDescription() const;
    QString companyIntel() const;
    QString compensationIntel() const;
    QString resumeContent() const;
    std::optional<JDAnalysis> jdAnalysis() const;
    std::optional<SalaryGuidance> salaryGuidance() const;
    QList<ResumeMatch> resumeMatches() const;
    bool isAnalyzingJD() const;
    QString detectedQuestion() const;
    QString coachingGuidance() const;
    std::optional<InterviewQuestion> matchedQuestion() const;
    bool isShowingCoaching() const;
    QString meetingMinutes() const;
    std::optional<QString> keychainError() const;
    std::optional<QString> panicHotkeyWarning() const;
    std::optional<QString> displayWarning() const;
    QString openAIAPIKey() const;
    QString advisoryBaseURL() const;
    QString advisoryModel() const;
    QString advisoryDeliberationModel() const;
    QString advisoryAPIKey() const;

    void setIsOverlayVisible(bool value);
    // The answer (or the part of it streamed so far).
    void setAdvisoryText(const QString &value);
    // Shows a notice beside the answer, in place of any earlier notice; an
    // empty text or the kind none clears it.
    void showAdvisoryNotice(const QString &text, AdvisoryNotice kind);
    // Clears the notice when it is of that kind (its cause is gone).
    void clearAdvisoryNotice(AdvisoryNotice kind);
    // Clears whatever notice shows (the user dismissed it).
    void dismissAdvisoryNotice();
    void setLastAdvisoryMode(const std::optional<AdvisoryMode> &value);
    void setRealtimeAdvisoryText(const QString &value);
    void setFollowUpText(const QString &value);
    void setInputText(const QString &value);
    void setIsStreamingTokens(bool value);
    void setAdvisoryGenerationID(const QUuid &value);
    void setIsClickThrough(bool value);
    void setIsPanicked(bool value);
    void setPanicToken(int value);
    void setCredentialWarning(const std::optional<QString> &value);
    void setIsTranscriptPanelVisible(bool value);
    void setIsAutoDepthEnabled(bool value);
    void setIsContinuousScreenEnabled(bool value);
    void setSuggestedDepth(const std::optional<DepthLevel> &value);
    void setDepthSuggestionReason(const QString &value);
    void setActiveJDSessionId(const std::optional<QString> &value);
    void setCurrentPreset(const CoachingPreset &value);
    void setCurrentDepth(DepthLevel value);
    void setOverlayMode(OverlayMode value);
    void setJobDescription(const QString &value);
    void setCompanyIntel(const QString &value);
    void setCompensationIntel(const QString &value);
    void setResumeContent(const QString &value);
    void setJdAnalysis(const std::optional<JDAnalysis> &value);
    void setSalaryGuidance(const std::optional<SalaryGuidance> &value);
    void setResumeMatches(const QList<ResumeMatch> &value);
    void setIsAnalyzingJD(bool value);
    void setDetectedQuestion(const QString &value);
    void setCoachingGuidance(const QString &value);
    void setMatchedQuestion(const std::optional<InterviewQuestion> &value);
    void setIsShowingCoaching(bool value);
    void setMeetingMinutes(const QString &value);
    void setKeychainError(const std::optional<QString> &value);
    void setPanicHotkeyWarning(const std::optional<QString> &value);
    void setDisplayWarning(const std::optional<QString> &value);
    void setOpenAIAPIKey(const QString &value);
    void setAdvisoryBaseURL(const QString &value);
    void setAdvisoryModel(const QString &value);
    void setAdvisoryDeliberationModel(const QString &value);
    void setAdvisoryAPIKey(const QString &value);

    // Interview mode switches to the interview preset and remembers the preset
    // in use; switching it off restores that preset (or the general one).
    bool isInterviewMode() const;
    void setIsInterviewMode(bool on);

    // Empties the preparation material and leaves interview mode.
    void clearPreparationData();
    // Derives salary guidance from the analysis, for security roles only.
    void generateSalaryGuidance();
    // Matches the resume against the predicted questions of the analysis: at
    // once, or, for a resume long enough to hold the main thread, on a worker,
    // the matches empty until they come (a later call drops them).
    void generateResumeMatches();

    static bool readsAsSecurityRole(const QString &text);
    static QString defaultAdvisoryBaseURL();
    static QString defaultAdvisoryModel();

Q_SIGNALS:
    void isOverlayVisibleChanged();
    void advisoryTextChanged();
    void advisoryNoticeChanged();
    void lastAdvisoryModeChanged();
    void realtimeAdvisoryTextChanged();
    void followUpTextChanged();
    void inputTextChanged();
    void isStreamingTokensChanged();
    void advisoryGenerationIDChanged();
    void isClickThroughChanged();
    void isPanickedChanged();
    void panicTokenChanged();
    void credentialWarningChanged();
    void isTranscriptPanelVisibleChanged();
    void isAutoDepthEnabledChanged();
    void isContinuousScreenEnabledChanged();
    void suggestedDepthChanged();
    void depthSuggestionReasonChanged();
    void activeJDSessionIdChanged();
    void currentPresetChanged();
    void currentDepthChanged();
    void overlayModeChanged();
    void jobDescriptionChanged();
    void companyIntelChanged();
    void compensationIntelChanged();
    void resumeContentChanged();
    void jdAnalysisChanged();
    void salaryGuidanceChanged();
    void resumeMatchesChanged();
    void isAnalyzingJDChanged();
    void detectedQuestionChanged();
    void coachingGuidanceChanged();
    void matchedQuestionChanged();
    void isShowingCoachingChanged();
    void meetingMinutesChanged();
    void keychainErrorChanged();
    void panicHotkeyWarningChanged();
    void displayWarningChanged();
    void openAIAPIKeyChanged();
    void advisoryBaseURLChanged();
    void advisoryModelChanged();
    void advisoryDeliberationModelChanged();
    void advisoryAPIKeyChanged();

private:
    void loadFromPersistence();
    void loadDepth(UserDefaults &defaults);
    void loadPreset(UserDefaults &defaults);
    QCoro::Task<void> loadAPIKeys();
    void performAPIKeyMigrationIfNeeded();
    void observeSignOut();
    void observeCredentialPersistNotifications();
    void persistAPIKey(const QString &key);
    quint64 queueKeyringSave(const QString &key, const QString &value);
    QCoro::Task<void> saveToKeyring(quint64 ticket, QString key, QString value);
    void keyringSaveFinished(quint64 ticket, const QString &key, bool succeeded, const QString &error);
    void clearAfterSignOut();
    QString detectRoleLevel(const JDAnalysis &analysis) const;
    int detectExperienceLevel(const JDAnalysis &analysis) const;
    QString analysisText(const JDAnalysis &analysis) const;

    // Stores the value, notifying observers only when it differs.
    template<typename T>
    void assign(T &member, const T &value, void (AppModel::*changed)());
    // Writes a settings key unless the state is loading.
    void writeDefault(const QString &key, const QVariant &value);

    bool m_isOverlayVisible = false;
    QString m_advisoryText;
    AdvisoryNotice m_advisoryNotice = AdvisoryNotice::none;
    QString m_advisoryNoticeText;
    std::optional<AdvisoryMode> m_lastAdvisoryMode;
    QString m_realtimeAdvisoryText;
    QString m_followUpText;
    QString m_inputText;
    bool m_isStreamingTokens = false;
    QUuid m_advisoryGenerationID;
    bool m_isClickThrough = false;
    bool m_isPanicked = false;
    int m_panicToken = 0;
    std::optional<QString> m_credentialWarning;
    bool m_isTranscriptPanelVisible = false;
    bool m_isAutoDepthEnabled = false;
    bool m_isContinuousScreenEnabled = false;
    std::optional<DepthLevel> m_suggestedDepth;
    QString m_depthSuggestionReason;
    std::optional<QString> m_activeJDSessionId;
    CoachingPreset m_currentPreset;
    DepthLevel m_currentDepth;
    OverlayMode m_overlayMode;
    QString m_jobDescription;
    QString m_companyIntel;
    QString m_compensationIntel;
    QString m_resumeContent;
    std::optional<JDAnalysis> m_jdAnalysis;
    std::optional<SalaryGuidance> m_salaryGuidance;
    QList<ResumeMatch> m_resumeMatches;
    // The latest derivation of the resume matches (one may run on a worker).
    quint64 m_resumeMatchRun = 0;
    bool m_isAnalyzingJD = false;
    QString m_detectedQuestion;
    QString m_coachingGuidance;
    std::optional<InterviewQuestion> m_matchedQuestion;
    bool m_isShowingCoaching = false;
    QString m_meetingMinutes;
    std::optional<QString> m_keychainError;
    std::optional<QString> m_panicHotkeyWarning;
    std::optional<QString> m_displayWarning;
    QString m_openAIAPIKey;
    QString m_advisoryBaseURL;
    QString m_advisoryModel;
    QString m_advisoryDeliberationModel;
    QString m_advisoryAPIKey;

    // True only while the initialiser loads the stored fields; suppresses every write.
    bool m_isLoadingPersistence = false;
    int m_pendingKeyringWrites = 0;
    quint64 m_lastKeyringTicket = 0;
    bool m_keysLoaded = false;
    // Set by an assignment made before the launch's read answered: it wins.
    bool m_openAIAPIKeyAssigned = false;
    bool m_advisoryAPIKeyAssigned = false;
    quint64 m_lastAPIKeyTicket = 0;
    // The write that moves a plain-text key into the keyring: once it lands,
    // the plain-text copy goes.
    std::optional<quint64> m_plainKeyMoveTicket;
    bool m_persistsChanges = true;
    // Id of the preset in use when interview mode was last switched on.
    std::optional<QString> m_presetBeforeInterview;
};
