#include "AppModel.h"

#include "AccountNotifier.h"
#include "AnswerCap.h"
#include "CredentialPersistError.h"
#include "KeychainManager.h"
#include "KelvrinLogger.h"
#include "KelvrinMigration.h"
#include "ResumeMatching.h"
#include "TranscriptRetention.h"
#include "UserDefaults.h"
#include "UserFacingError.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>

namespace {

const QString kCurrentDepthLevel = QStringLiteral("currentDepthLevel");
const QString kDepthMigrationDone = QStringLiteral("depthMigrationDone");
const QString kCurrentPresetID = QStringLiteral("currentPresetID");
const QString kIsInterviewMode = QStringLiteral("isInterviewMode");
const QString kOverlayMode = QStringLiteral("overlayMode");
const QString kOpenAIAPIKey = QStringLiteral("openAIAPIKey");
const QString kAdvisoryAPIKey = QStringLiteral("advisoryAPIKey");
// A resume this long is parsed on a worker, its matches following a moment
// later: parsing reads the whole resume, about 0.1 microseconds a character
// (Prep/SessionLoadTurn, a 7,500,000-character resume: 700 ms and more), so
// up to here it costs the main thread a few milliseconds at most.
constexpr qsizetype kMatchOnWorkerFrom = 50 * 1000;
// A security role names one of these, in any letter case.
constexpr std::initializer_list<const char *> kSecurityWords = {"ciso", "security", "cyber", "infosec"};

QString storedText(const UserDefaults &defaults, const QString &key, const QString &fallback = {})
{
    return defaults.string(key).value_or(fallback);
}

// Lower case a character at a time (the simple mapping).
char16_t lowered(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    return QChar::isSurrogate(c) ? c : char16_t(QChar::toLower(char32_t(c)));
}

// Whether the parts, joined by single spaces and lower-cased, contain any of
// the needles (lower-case ASCII). The parts are read in place, a character at
// a time: a job description can run to millions of characters, and a joined,
// lower-cased copy of it held the main thread for as long.
bool containsAnyLowered(std::initializer_list<QStringView> parts, std::initializer_list<const char *> needles)
{
    struct Needle
    {
        QLatin1StringView text;
        char16_t last;
    };
    QVarLengthArray<Needle, 8> list;
    // Which needles end in each ASCII character.
    std::array<quint32, 128> endingIn{};
    for (const char *needle : needles) {
        const QLatin1StringView text(needle);
        endingIn[uchar(text.back().toLatin1())] |= 1u << list.size();
        list.append({text, char16_t(uchar(text.back().toLatin1()))});
    }
    // The characters seen last, enough for the longest needle.
    std::array<char16_t, 64> recent{};
    qsizetype seen = 0;
    const auto take = [&](char16_t c) {
        recent[seen++ % recent.size()] = c;
        if (c >= 0x80 || !endingIn[c])
            return false;
        for (qsizetype n = 0; n < list.size(); ++n) {
            const QLatin1StringView text = list.at(n).text;
            if (!(endingIn[c] & (1u << n)) || text.size() > seen)
                continue;
            bool match = true;
            for (qsizetype k = 1; k < text.size() && match; ++k)
                match = recent[(seen - 1 - k) % recent.size()] == char16_t(uchar(text.at(text.size() - 1 - k).toLatin1()));
            if (match)
                return true;
        }
        return false;
    };
    bool first = true;
    for (QStringView part : parts) {
        if (!first && take(u' '))
            return true;
        first = false;
        for (const QChar c : part) {
            if (take(lowered(c.unicode())))
                return true;
        }
    }
    return false;
}

} // namespace

AppModel::AppModel(QObject *parent)
    : QObject(parent)
    , m_advisoryGenerationID(QUuid::createUuid())
    , m_currentPreset(CoachingPreset::general())
    , m_currentDepth(DepthLevel::executive)
    , m_overlayMode(OverlayMode::expanded)
    , m_advisoryBaseURL(defaultAdvisoryBaseURL())
    , m_advisoryModel(defaultAdvisoryModel())
    , m_advisoryDeliberationModel(defaultAdvisoryModel())
{
    // Legacy settings and keys must be in place before anything is read: the
    // settings are, once this returns; the keys' move is queued on the
    // keyring before the reads below.
    KelvrinMigration::runIfNeeded();

    m_isLoadingPersistence = true;
    loadFromPersistence();
    m_isLoadingPersistence = false;

    loadAPIKeys();
    observeSignOut();
    observeCredentialPersistNotifications();
}

AppModel::~AppModel() = default;

void AppModel::setPersistsChanges(bool persists)
{
    m_persistsChanges = persists;
}

QString AppModel::defaultAdvisoryBaseURL()
{
    return QStringLiteral("https://api.openai.com/v1");
}

QString AppModel::defaultAdvisoryModel()
{
    return QStringLiteral("gpt-4o");
}

template<typename T>
void AppModel::assign(T &member, const T &value, void (AppModel::*changed)())
{
    if (member == value)
        return;
    member = value;
    Q_EMIT(this->*changed)();
}

void AppModel::writeDefault(const QString &key, const QVariant &value)
{
    if (m_isLoadingPersistence || !m_persistsChanges)
        return;
    UserDefaults::standard().setValue(key, value);
}

// ---- Loading ---------------------------------------------------------------

void AppModel::loadFromPersistence()
{
    UserDefaults &defaults = UserDefaults::standard();
    loadDepth(defaults);
    loadPreset(defaults);

    setJobDescription(storedText(defaults, QStringLiteral("jobDescription")));
    setCompanyIntel(storedText(defaults, QStringLiteral("companyIntel")));
    setCompensationIntel(storedText(defaults, QStringLiteral("compensationIntel")));
    setResumeContent(storedText(defaults, QStringLiteral("resumeContent")));
    setMeetingMinutes(storedText(defaults, QStringLiteral("meetingMinutes")));

    // Case-sensitive: only the exact raw value selects the pill.
    setOverlayMode(overlayModeFromRawValue(storedText(defaults, kOverlayMode)).value_or(OverlayMode::expanded));

    setAdvisoryBaseURL(storedText(defaults, QStringLiteral("advisoryBaseURL"), defaultAdvisoryBaseURL()));
    setAdvisoryModel(storedText(defaults, QStringLiteral("advisoryModel"), defaultAdvisoryModel()));
    setAdvisoryDeliberationModel(
        storedText(defaults, QStringLiteral("advisoryDeliberationModel"), defaultAdvisoryModel()));
}

QCoro::Task<void> AppModel::loadAPIKeys()
{
    QPointer<AppModel> self(this);
    // Queued together, behind the legacy move.
    auto openAI = KeychainManager::getAsync(kOpenAIAPIKey);
    auto advisory = KeychainManager::getAsync(kAdvisoryAPIKey);
    const std::optional<QString> openAIKey = co_await openAI;
    const std::optional<QString> advisoryKey = co_await advisory;
    if (!self)
        co_return;
    // Taken as stored: nothing is written back.
    if (!m_openAIAPIKeyAssigned)
        assign(m_openAIAPIKey, openAIKey.value_or(QString()), &AppModel::openAIAPIKeyChanged);
    if (!m_advisoryAPIKeyAssigned)
        assign(m_advisoryAPIKey, advisoryKey.value_or(QString()), &AppModel::advisoryAPIKeyChanged);
    // With writes enabled, so a key it takes over reaches the keyring.
    if (!m_openAIAPIKeyAssigned)
        performAPIKeyMigrationIfNeeded();
    m_keysLoaded = true;
}

void AppModel::loadDepth(UserDefaults &defaults)
{
    if (!defaults.contains(kCurrentDepthLevel)) {
        setCurrentDepth(DepthLevel::executive);
        // Any depth stored from now on is zero-based: mark the migration done so
        // that a later load never shifts it as a legacy one-based value.
        defaults.setValue(kDepthMigrationDone, true);
        return;
    }

    qint64 level = defaults.integer(kCurrentDepthLevel);
    if (!defaults.boolValue(kDepthMigrationDone)) {
        // Older versions stored the level one-based.
        if (level >= 1 && level <= 3)
            level -= 1;
        level = std::clamp<qint64>(level, 0, 2);
        defaults.setValue(kDepthMigrationDone, true);
        defaults.setValue(kCurrentDepthLevel, static_cast<int>(level));
    }

    if (level == 0)
        setCurrentDepth(DepthLevel::engineer);
    else if (level == 1)
        setCurrentDepth(DepthLevel::architect);
    else
        setCurrentDepth(DepthLevel::executive);
}

void AppModel::loadPreset(UserDefaults &defaults)
{
    if (const auto storedId = defaults.string(kCurrentPresetID)) {
        if (auto preset = CoachingPreset::resolved(*storedId, defaults)) {
            setCurrentPreset(*preset);
            return;
        }
    }

    // No usable id: pick what an older version would have been using.
    CoachingPreset chosen = CoachingPreset::general();
    if (defaults.boolValue(kIsInterviewMode))
        chosen = CoachingPreset::interview();
    else if (defaults.contains(kCurrentDepthLevel))
        chosen = CoachingPreset::security();
    setCurrentPreset(CoachingPreset::resolved(chosen.id, defaults).value_or(chosen));

    defaults.setValue(kCurrentPresetID, m_currentPreset.id);
    defaults.remove(kIsInterviewMode);
}

void AppModel::performAPIKeyMigrationIfNeeded()
{
    if (!m_openAIAPIKey.isEmpty())
        return;

    UserDefaults &defaults = UserDefaults::standard();
    const QString plainKey = defaults.string(kOpenAIAPIKey).value_or(QString());
    if (!plainKey.isEmpty()) {
        setOpenAIAPIKey(plainKey);
        // The plain-text copy goes once the keyring holds the key; when the
        // keyring refuses it, it stays, so the move is retried.
        m_plainKeyMoveTicket = m_lastAPIKeyTicket;
        return;
    }

    // The legacy installation's key is copied but left where it is.
    const auto legacy = UserDefaults::forDomain(UserDefaults::legacyDomain());
    if (legacy && legacy->isReadable()) {
        const QString legacyKey = legacy->string(kOpenAIAPIKey).value_or(QString());
        if (!legacyKey.isEmpty())
            setOpenAIAPIKey(legacyKey);
    }
}

quint64 AppModel::queueKeyringSave(const QString &key, const QString &value)
{
    ++m_pendingKeyringWrites;
    const quint64 ticket = ++m_lastKeyringTicket;
    saveToKeyring(ticket, key, value);
    return ticket;
}

QCoro::Task<void> AppModel::saveToKeyring(quint64 ticket, QString key, QString value)
{
    QPointer<AppModel> self(this);
    bool succeeded = true;
    QString error;
    try {
        co_await KeychainManager::saveAsync(key, std::move(value));
    } catch (const UserFacingError &failure) {
        succeeded = false;
        error = failure.description();
    }
    if (self)
        keyringSaveFinished(ticket, key, succeeded, error);
}

void AppModel::persistAPIKey(const QString &key)
{
    m_lastAPIKeyTicket = queueKeyringSave(kOpenAIAPIKey, key);
}

// Writes land in the order they were made, so keychainError ends up telling
// the outcome of the last one.
void AppModel::keyringSaveFinished(quint64 ticket, const QString &key, bool succeeded, const QString &error)
{
    --m_pendingKeyringWrites;
    if (key == kOpenAIAPIKey) {
        if (succeeded) {
            setKeychainError(std::nullopt);
        } else {
            setKeychainError(QStringLiteral("Failed to save API key: ") + error);
            qCWarning(KelvrinLogger::app, "Keychain save error: %s", qUtf8Printable(error));
        }
        if (ticket == m_plainKeyMoveTicket) {
            m_plainKeyMoveTicket.reset();
            if (succeeded)
                UserDefaults::standard().remove(kOpenAIAPIKey);
        }
    } else if (!succeeded) {
        // Nothing but the settings reads the second key back: the failure is only logged.
        qCWarning(KelvrinLogger::app, "Keychain save error: %s", qUtf8Printable(error));
    }
}

// ---- Notifications ---------------------------------------------------------

// The handlers run queued, so the change lands after the posting code has
// returned; the connection ends with this object.
void AppModel::observeSignOut()
{
    connect(&AccountNotifier::instance(), &AccountNotifier::didSignOut, this,
            &AppModel::clearAfterSignOut, Qt::QueuedConnection);
}

void AppModel::observeCredentialPersistNotifications()
{
    connect(&AccountNotifier::instance(), &AccountNotifier::credentialPersistFailed, this,
            [this] { setCredentialWarning(CredentialPersistError::keychainRefusalWarning()); }, Qt::QueuedConnection);
    connect(&AccountNotifier::instance(), &AccountNotifier::credentialPersistRecovered, this,
            [this] { setCredentialWarning(std::nullopt); }, Qt::QueuedConnection);
}

void AppModel::clearAfterSignOut()
{
    clearPreparationData();
    setMeetingMinutes(QString());
    setActiveJDSessionId(std::nullopt);
}

// ---- Interview mode and preparation material -------------------------------

bool AppModel::isInterviewMode() const
{
    return m_currentPreset.id == CoachingPreset::interview().id;
}

void AppModel::setIsInterviewMode(bool on)
{
    if (on == isInterviewMode())
        return;
    if (on) {
        m_presetBeforeInterview = m_currentPreset.id;
        const CoachingPreset &interview = CoachingPreset::interview();
        setCurrentPreset(CoachingPreset::resolved(interview.id).value_or(interview));
        return;
    }
    // The remembered id stays until interview mode is next switched on.
    const QString restoreId = m_presetBeforeInterview.value_or(CoachingPreset::general().id);
    setCurrentPreset(CoachingPreset::resolved(restoreId).value_or(CoachingPreset::general()));
}

void AppModel::clearPreparationData()
{
    setJdAnalysis(std::nullopt);
    setSalaryGuidance(std::nullopt);
    setResumeMatches({});
    setJobDescription(QString());
    setCompanyIntel(QString());
    setCompensationIntel(QString());
    setResumeContent(QString());
    setIsInterviewMode(false);
}

bool AppModel::readsAsSecurityRole(const QString &text)
{
    return containsAnyLowered({text}, kSecurityWords);
}

QString AppModel::analysisText(const JDAnalysis &analysis) const
{
    return analysis.executiveTone + QLatin1Char(' ') + analysis.strategicChallenges.join(QLatin1Char(' '));
}

QString AppModel::detectRoleLevel(const JDAnalysis &analysis) const
{
    const QString text = analysisText(analysis);
    if (containsAnyLowered({text}, {"chief", "ciso", "c-level"}))
        return QStringLiteral("CISO");
    if (containsAnyLowered({text}, {"vp", "vice president"}))
        return QStringLiteral("VP Security");
    if (containsAnyLowered({text}, {"director"}))
        return QStringLiteral("Director");
    return QStringLiteral("CISO");
}

int AppModel::detectExperienceLevel(const JDAnalysis &analysis) const
{
    const QString text = analysisText(analysis);
    if (containsAnyLowered({text, m_jobDescription}, {"15+ years", "15 years", "senior executive", "seasoned"}))
        return 15;
    if (containsAnyLowered({text, m_jobDescription}, {"10+ years", "10 years"}))
        return 10;
    return 15;
}

void AppModel::generateSalaryGuidance()
{
    if (!m_jdAnalysis) {
        setSalaryGuidance(std::nullopt);
        return;
    }
    const JDAnalysis analysis = *m_jdAnalysis;
    if (!containsAnyLowered({analysisText(analysis), m_jobDescription}, kSecurityWords)) {
        setSalaryGuidance(std::nullopt);
        return;
    }

    const QString roleLevel = detectRoleLevel(analysis);
    const int years = detectExperienceLevel(analysis);
    const auto data = SalaryGuidance::salaryData(roleLevel, years);
    setSalaryGuidance(SalaryGuidance{
        roleLevel,
        years < 15 ? QStringLiteral("10-15 years") : QStringLiteral("15+ years"),
        data.range,
        data.equity,
        SalaryGuidance::standardNegotiationTips(),
        SalaryGuidance::defaultLinks(),
    });
}

void AppModel::generateResumeMatches()
{
    // White space alone is a resume too: only the empty text stops here.
    if (m_resumeContent.isEmpty() || !m_jdAnalysis) {
        ++m_resumeMatchRun;
        setResumeMatches({});
        return;
    }
    const ResumeMatching *matching = ResumeMatching::installed();
    if (!matching) {
        ++m_resumeMatchRun;
        qCWarning(KelvrinLogger::app, "Resume matching is not available; no matches derived");
        setResumeMatches({});
        return;
    }
    // A later derivation, or one made here, takes the place of one still on a worker.
    const quint64 run = ++m_resumeMatchRun;
    if (m_resumeContent.size() < kMatchOnWorkerFrom) {
        const QList<ExperienceEntry> entries = matching->parse(m_resumeContent);
        setResumeMatches(matching->matchExperiences(entries, m_jdAnalysis->predictedQuestions));
        return;
    }
    // None of another job description's matches meanwhile.
    setResumeMatches({});
    auto *watcher = new QFutureWatcher<QList<ResumeMatch>>(this);
    connect(watcher, &QFutureWatcher<QList<ResumeMatch>>::finished, this, [this, watcher, run] {
        watcher->deleteLater();
        if (run == m_resumeMatchRun)
            setResumeMatches(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(
        [matching = ResumeMatching::installedShared(), resume = m_resumeContent,
         questions = m_jdAnalysis->predictedQuestions] {
            return matching->matchExperiences(matching->parse(resume), questions);
        }));
}

// ---- Fields ----------------------------------------------------------------

QString AppModel::advisoryText() const
{
    return m_advisoryText;
}

void AppModel::setAdvisoryText(const QString &value)
{
    // Every way text comes into the answer (a stream, a summary) is kept
    // within the answer cap.
    const QString text = AnswerCap::capped(value);
    if (text == m_advisoryText)
        return;
    m_advisoryText = text;
    Q_EMIT advisoryTextChanged();
}

void AppModel::showAdvisoryNotice(const QString &value, AdvisoryNotice kind)
{
    // A notice may carry a server's words (an error's description): it is
    // bounded as an answer is.
    QString text = AnswerCap::capped(value);
    if (text.isEmpty())
        kind = AdvisoryNotice::none;
    if (kind == AdvisoryNotice::none)
        text.clear();
    if (text == m_advisoryNoticeText && kind == m_advisoryNotice)
        return;
    // Both change before the one signal: an observer reads them as a pair.
    m_advisoryNoticeText = text;
    m_advisoryNotice = kind;
    Q_EMIT advisoryNoticeChanged();
}

void AppModel::clearAdvisoryNotice(AdvisoryNotice kind)
{
    if (kind != AdvisoryNotice::none && m_advisoryNotice == kind)
        showAdvisoryNotice(QString(), AdvisoryNotice::none);
}

void AppModel::dismissAdvisoryNotice()
{
    showAdvisoryNotice(QString(), AdvisoryNotice::none);
}

std::optional<AdvisoryMode> AppModel::lastAdvisoryMode() const
{
    return m_lastAdvisoryMode;
}

void AppModel::setLastAdvisoryMode(const std::optional<AdvisoryMode> &value)
{
    assign(m_lastAdvisoryMode, value, &AppModel::lastAdvisoryModeChanged);
}

QString AppModel::realtimeAdvisoryText() const
{
    return m_realtimeAdvisoryText;
}

void AppModel::setRealtimeAdvisoryText(const QString &value)
{
    assign(m_realtimeAdvisoryText, AnswerCap::capped(value), &AppModel::realtimeAdvisoryTextChanged);
}

QString AppModel::followUpText() const
{
    return m_followUpText;
}

void AppModel::setFollowUpText(const QString &value)
{
    assign(m_followUpText, value, &AppModel::followUpTextChanged);
}

QString AppModel::inputText() const
{
    return m_inputText;
}

void AppModel::setInputText(const QString &value)
{
    assign(m_inputText, value, &AppModel::inputTextChanged);
}

bool AppModel::isStreamingTokens() const
{
    return m_isStreamingTokens;
}

void AppModel::setIsStreamingTokens(bool value)
{
    assign(m_isStreamingTokens, value, &AppModel::isStreamingTokensChanged);
}

QUuid AppModel::advisoryGenerationID() const
{
    return m_advisoryGenerationID;
}

void AppModel::setAdvisoryGenerationID(const QUuid &value)
{
    assign(m_advisoryGenerationID, value, &AppModel::advisoryGenerationIDChanged);
}

bool AppModel::isClickThrough() const
{
    return m_isClickThrough;
}

void AppModel::setIsClickThrough(bool value)
{
    assign(m_isClickThrough, value, &AppModel::isClickThroughChanged);
}

bool AppModel::isPanicked() const
{
    return m_isPanicked;
}

void AppModel::setIsPanicked(bool value)
{
    assign(m_isPanicked, value, &AppModel::isPanickedChanged);
}

int AppModel::panicToken() const
{
    return m_panicToken;
}

void AppModel::setPanicToken(int value)
{
    assign(m_panicToken, value, &AppModel::panicTokenChanged);
}

std::optional<QString> AppModel::credentialWarning() const
{
    return m_credentialWarning;
}

void AppModel::setCredentialWarning(const std::optional<QString> &value)
{
    assign(m_credentialWarning, value, &AppModel::credentialWarningChanged);
}

bool AppModel::isTranscriptPanelVisible() const
{
    return m_isTranscriptPanelVisible;
}

void AppModel::setIsTranscriptPanelVisible(bool value)
{
    assign(m_isTranscriptPanelVisible, value, &AppModel::isTranscriptPanelVisibleChanged);
}

bool AppModel::isAutoDepthEnabled() const
{
    return m_isAutoDepthEnabled;
}

void AppModel::setIsAutoDepthEnabled(bool value)
{
    assign(m_isAutoDepthEnabled, value, &AppModel::isAutoDepthEnabledChanged);
}

bool AppModel::isContinuousScreenEnabled() const
{
    return m_isContinuousScreenEnabled;
}

void AppModel::setIsContinuousScreenEnabled(bool value)
{
    assign(m_isContinuousScreenEnabled, value, &AppModel::isContinuousScreenEnabledChanged);
}

std::optional<DepthLevel> AppModel::suggestedDepth() const
{
    return m_suggestedDepth;
}

void AppModel::setSuggestedDepth(const std::optional<DepthLevel> &value)
{
    assign(m_suggestedDepth, value, &AppModel::suggestedDepthChanged);
}

QString AppModel::depthSuggestionReason() const
{
    return m_depthSuggestionReason;
}

void AppModel::setDepthSuggestionReason(const QString &value)
{
    assign(m_depthSuggestionReason, value, &AppModel::depthSuggestionReasonChanged);
}

std::optional<QString> AppModel::activeJDSessionId() const
{
    return m_activeJDSessionId;
}

void AppModel::setActiveJDSessionId(const std::optional<QString> &value)
{
    assign(m_activeJDSessionId, value, &AppModel::activeJDSessionIdChanged);
}

CoachingPreset AppModel::currentPreset() const
{
    return m_currentPreset;
}

QString AppModel::jobDescription() const
{
    return m_jobDescription;
}

void AppModel::setJobDescription(const QString &value)
{
    assign(m_jobDescription, value, &AppModel::jobDescriptionChanged);
    writeDefault(QStringLiteral("jobDescription"), value);
}

QString AppModel::companyIntel() const
{
    return m_companyIntel;
}

void AppModel::setCompanyIntel(const QString &value)
{
    assign(m_companyIntel, value, &AppModel::companyIntelChanged);
    writeDefault(QStringLiteral("companyIntel"), value);
}

QString AppModel::compensationIntel() const
{
    return m_compensationIntel;
}

void AppModel::setCompensationIntel(const QString &value)
{
    assign(m_compensationIntel, value, &AppModel::compensationIntelChanged);
    writeDefault(QStringLiteral("compensationIntel"), value);
}

QString AppModel::resumeContent() const
{
    return m_resumeContent;
}

void AppModel::setResumeContent(const QString &value)
{
    assign(m_resumeContent, value, &AppModel::resumeContentChanged);
    writeDefault(QStringLiteral("resumeContent"), value);
}

std::optional<JDAnalysis> AppModel::jdAnalysis() const
{
    return m_jdAnalysis;
}

void AppModel::setJdAnalysis(const std::optional<JDAnalysis> &value)
{
    m_jdAnalysis = value;
    Q_EMIT jdAnalysisChanged();
}

std::optional<SalaryGuidance> AppModel::salaryGuidance() const
{
    return m_salaryGuidance;
}

void AppModel::setSalaryGuidance(const std::optional<SalaryGuidance> &value)
{
    m_salaryGuidance = value;
    Q_EMIT salaryGuidanceChanged();
}

QList<ResumeMatch> AppModel::resumeMatches() const
{
    return m_resumeMatches;
}

void AppModel::setResumeMatches(const QList<ResumeMatch> &value)
{
    m_resumeMatches = value;
    Q_EMIT resumeMatchesChanged();
}

bool AppModel::isAnalyzingJD() const
{
    return m_isAnalyzingJD;
}

void AppModel::setIsAnalyzingJD(bool value)
{
    assign(m_isAnalyzingJD, value, &AppModel::isAnalyzingJDChanged);
}

QString AppModel::detectedQuestion() const
{
    return m_detectedQuestion;
}

void AppModel::setDetectedQuestion(const QString &value)
{
    assign(m_detectedQuestion, value, &AppModel::detectedQuestionChanged);
}

QString AppModel::coachingGuidance() const
{
    return m_coachingGuidance;
}

void AppModel::setCoachingGuidance(const QString &value)
{
    assign(m_coachingGuidance, value, &AppModel::coachingGuidanceChanged);
}

std::optional<InterviewQuestion> AppModel::matchedQuestion() const
{
    return m_matchedQuestion;
}

void AppModel::setMatchedQuestion(const std::optional<InterviewQuestion> &value)
{
    m_matchedQuestion = value;
    Q_EMIT matchedQuestionChanged();
}

bool AppModel::isShowingCoaching() const
{
    return m_isShowingCoaching;
}

void AppModel::setIsShowingCoaching(bool value)
{
    assign(m_isShowingCoaching, value, &AppModel::isShowingCoachingChanged);
}

QString AppModel::meetingMinutes() const
{
    return m_meetingMinutes;
}

void AppModel::setMeetingMinutes(const QString &value)
{
    assign(m_meetingMinutes, value, &AppModel::meetingMinutesChanged);
    // A call's minutes stay on disk only while the user keeps history; with
    // it off they live in memory alone.
    writeDefault(QStringLiteral("meetingMinutes"), TranscriptRetention::isEnabled() ? value : QString());
}

std::optional<QString> AppModel::keychainError() const
{
    return m_keychainError;
}

void AppModel::setKeychainError(const std::optional<QString> &value)
{
    assign(m_keychainError, value, &AppModel::keychainErrorChanged);
}

std::optional<QString> AppModel::panicHotkeyWarning() const
{
    return m_panicHotkeyWarning;
}

void AppModel::setPanicHotkeyWarning(const std::optional<QString> &value)
{
    assign(m_panicHotkeyWarning, value, &AppModel::panicHotkeyWarningChanged);
}

std::optional<QString> AppModel::displayWarning() const
{
    return m_displayWarning;
}

void AppModel::setDisplayWarning(const std::optional<QString> &value)
{
    assign(m_displayWarning, value, &AppModel::displayWarningChanged);
}

QString AppModel::advisoryBaseURL() const
{
    return m_advisoryBaseURL;
}

void AppModel::setAdvisoryBaseURL(const QString &value)
{
    assign(m_advisoryBaseURL, value, &AppModel::advisoryBaseURLChanged);
    writeDefault(QStringLiteral("advisoryBaseURL"), value);
}

QString AppModel::advisoryModel() const
{
    return m_advisoryModel;
}

void AppModel::setAdvisoryModel(const QString &value)
{
    assign(m_advisoryModel, value, &AppModel::advisoryModelChanged);
    writeDefault(QStringLiteral("advisoryModel"), value);
}

QString AppModel::advisoryDeliberationModel() const
{
    return m_advisoryDeliberationModel;
}

void AppModel::setAdvisoryDeliberationModel(const QString &value)
{
    assign(m_advisoryDeliberationModel, value, &AppModel::advisoryDeliberationModelChanged);
    writeDefault(QStringLiteral("advisoryDeliberationModel"), value);
}


bool AppModel::isOverlayVisible() const
{
    return m_isOverlayVisible;
}

// Showing the overlay is what ends the panic state.
void AppModel::setIsOverlayVisible(bool value)
{
    assign(m_isOverlayVisible, value, &AppModel::isOverlayVisibleChanged);
    if (m_isOverlayVisible && m_isPanicked)
        setIsPanicked(false);
}

void AppModel::setCurrentPreset(const CoachingPreset &value)
{
    assign(m_currentPreset, value, &AppModel::currentPresetChanged);
    writeDefault(kCurrentPresetID, m_currentPreset.id);
}

DepthLevel AppModel::currentDepth() const
{
    return m_currentDepth;
}

void AppModel::setCurrentDepth(DepthLevel value)
{
    assign(m_currentDepth, value, &AppModel::currentDepthChanged);
    writeDefault(kCurrentDepthLevel, depthLevelValue(m_currentDepth));
}

OverlayMode AppModel::overlayMode() const
{
    return m_overlayMode;
}

void AppModel::setOverlayMode(OverlayMode value)
{
    assign(m_overlayMode, value, &AppModel::overlayModeChanged);
    writeDefault(kOverlayMode, overlayModeRawValue(m_overlayMode));
}

QString AppModel::openAIAPIKey() const
{
    return m_openAIAPIKey;
}

void AppModel::setOpenAIAPIKey(const QString &value)
{
    m_openAIAPIKeyAssigned = true;
    assign(m_openAIAPIKey, value, &AppModel::openAIAPIKeyChanged);
    if (!m_isLoadingPersistence && m_persistsChanges)
        persistAPIKey(m_openAIAPIKey);
}

QString AppModel::advisoryAPIKey() const
{
    return m_advisoryAPIKey;
}

// Nothing but the settings reads this key back, so a failed save is not shown
// to the user; it is only logged.
void AppModel::setAdvisoryAPIKey(const QString &value)
{
    m_advisoryAPIKeyAssigned = true;
    assign(m_advisoryAPIKey, value, &AppModel::advisoryAPIKeyChanged);
    if (m_isLoadingPersistence || !m_persistsChanges)
        return;
    queueKeyringSave(kAdvisoryAPIKey, m_advisoryAPIKey);
}
