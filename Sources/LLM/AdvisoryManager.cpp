#include "AdvisoryManager.h"

#include "Account.h"
#include "AnswerCap.h"
#include "AdvisoryError.h"
#include "AdvisoryRequestError.h"
#include "AdvisoryService.h"
#include "AdvisoryStream.h"
#include "AppModel.h"
#include "AudienceDetector.h"
#include "CoachingProfileStore.h"
#include "DatabaseManager.h"
#include "InterviewContext.h"
#include "InterviewLog.h"
#include "KelvrinLogger.h"
#include "QuestionBriefStore.h"
#include "QuestionDetector.h"
#include "ScreenVisionManager.h"
#include "UserFacingError.h"

#include <QDateTime>

namespace {

// The capture failure in words, without the error's own "Screen capture
// failed: " prefix: the log line and the user's text bring their own.
QString captureFailureReason(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ScreenVisionManager::VisionError &visionError) {
        return visionError.reason();
    } catch (...) {
        return UserFacingError::describe(error);
    }
}

bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AdvisoryRequestError &requestError) {
        return requestError.isCancellation();
    } catch (...) {
        return false;
    }
}

bool isInterview(const CoachingPreset &preset)
{
    return preset.id == CoachingPreset::interview().id;
}

} // namespace

void AdvisoryManager::Consumer::cancel()
{
    cancelled = true;
    if (stream)
        stream->terminate();
}

AdvisoryManager::AdvisoryManager(QObject *parent)
    : QObject(parent)
{
}

AdvisoryManager::~AdvisoryManager()
{
    for (TargetState *target : {&m_advisory, &m_realtime}) {
        if (target->consumer)
            target->consumer->cancel();
        if (target->batcher)
            target->batcher->cancel();
    }
}

namespace {
AdvisoryManager *g_installedAdvisory = nullptr;
}

void AdvisoryManager::setShared(AdvisoryManager *manager)
{
    g_installedAdvisory = manager;
}

AdvisoryManager &AdvisoryManager::shared()
{
    if (g_installedAdvisory)
        return *g_installedAdvisory;
    static AdvisoryManager *instance = new AdvisoryManager;
    return *instance;
}

QString AdvisoryManager::notConfiguredNotice()
{
    return QStringLiteral("The coaching service isn't configured. Restart Kelvrin; if this keeps happening, contact "
                          "Kelvrin support.");
}

QString AdvisoryManager::noContextNotice()
{
    return QStringLiteral("No conversation context available. Start listening to capture audio.");
}

QString AdvisoryManager::screenCaptureFailureText(const QString &description)
{
    return QStringLiteral("Couldn't capture the screen: ") + description
        + QStringLiteral(". Screen questions read the screen through the X server, or on Wayland through the "
                         "desktop's screenshot portal (xdg-desktop-portal).");
}

QString AdvisoryManager::codingScreenQuestion()
{
    return QStringLiteral("If a coding or algorithm problem is visible, solve it; otherwise describe what's on the "
                          "screen and advise the user on the single most relevant point.");
}

QString AdvisoryManager::plainScreenQuestion()
{
    return QStringLiteral("Describe what's on the screen and advise the user on the single most relevant point.");
}

void AdvisoryManager::setAdvisoryService(std::shared_ptr<AdvisoryService> service)
{
    if (m_advisoryService == service)
        return;
    m_advisoryService = std::move(service);
    // The notice that no coaching service is configured goes once one is.
    if (m_advisoryService && m_model)
        m_model->clearAdvisoryNotice(AdvisoryNotice::refusal);
    Q_EMIT advisoryServiceChanged();
}

AppModel *AdvisoryManager::model() const
{
    return m_model.data();
}

void AdvisoryManager::setModel(AppModel *model)
{
    if (m_model == model)
        return;
    m_model = model;
    Q_EMIT modelChanged();
}

void AdvisoryManager::setCoachingProfileStore(std::shared_ptr<CoachingProfileStore> store)
{
    m_coachingProfileStore = std::move(store);
}

void AdvisoryManager::setQuestionBriefStore(std::shared_ptr<QuestionBriefStore> store)
{
    m_questionBriefStore = std::move(store);
}

void AdvisoryManager::setQuestionBriefStoreOverride(std::shared_ptr<QuestionBriefStore> store)
{
    m_questionBriefStoreOverride = std::move(store);
}

void AdvisoryManager::setBatchScheduler(std::shared_ptr<StreamBatcher::Scheduler> scheduler)
{
    m_batchScheduler = std::move(scheduler);
}

void AdvisoryManager::setScreenCapture(ScreenCapture capture)
{
    m_screenCapture = std::move(capture);
}

void AdvisoryManager::setIsGenerating(bool value)
{
    if (m_isGenerating == value)
        return;
    m_isGenerating = value;
    Q_EMIT isGeneratingChanged();
}

void AdvisoryManager::setLastError(const std::optional<QString> &value)
{
    if (m_lastError == value)
        return;
    m_lastError = value;
    Q_EMIT lastErrorChanged();
}

void AdvisoryManager::setLastAdvisoryStreamSucceeded(bool value)
{
    if (m_lastAdvisoryStreamSucceeded == value)
        return;
    m_lastAdvisoryStreamSucceeded = value;
    Q_EMIT lastAdvisoryStreamSucceededChanged();
}

AdvisoryManager::TargetState &AdvisoryManager::state(StreamTarget target)
{
    return target == StreamTarget::advisory ? m_advisory : m_realtime;
}

bool AdvisoryManager::isCurrent(StreamTarget target, const QUuid &id) const
{
    const TargetState &targetState = target == StreamTarget::advisory ? m_advisory : m_realtime;
    return targetState.requestID && *targetState.requestID == id;
}

std::optional<QUuid> AdvisoryManager::currentRequestID(StreamTarget target) const
{
    return target == StreamTarget::advisory ? m_advisory.requestID : m_realtime.requestID;
}

QCoro::Task<void> AdvisoryManager::generateStreaming(AdvisoryContext context, StreamTarget target)
{
    const bool advisory = target == StreamTarget::advisory;
    if (advisory)
        setLastAdvisoryStreamSucceeded(false);
    if (m_model && m_model->isPanicked())
        co_return;
    if (!advisory && m_advisory.requestID)
        co_return; // a user-requested answer is in flight

    TargetState &targetState = state(target);
    const QUuid id = QUuid::createUuid();
    const bool supersedes = targetState.requestID.has_value() || targetState.consumer != nullptr;
    targetState.requestID = id;
    if (targetState.consumer)
        targetState.consumer->cancel();
    if (targetState.batcher)
        targetState.batcher->cancel();

    QPointer<AdvisoryManager> self(this);
    const auto release = [self, target, id] {
        if (self && self->isCurrent(target, id))
            self->state(target).requestID.reset();
    };

    // A refusal shows beside the answer on screen; one that superseded a
    // running answer must not leave the busy flags set, or "What should I
    // say?" would stay blocked.
    const auto refuse = [&](const QString &notice, AdvisoryNotice kind) {
        if (advisory && m_model)
            m_model->showAdvisoryNotice(notice, kind);
        if (advisory && supersedes) {
            setIsGenerating(false);
            if (m_model)
                m_model->setIsStreamingTokens(false);
        }
        release();
    };
    if (!m_advisoryService) {
        refuse(notConfiguredNotice(), AdvisoryNotice::refusal);
        co_return;
    }
    const bool hasQuery = context.userQuery && !context.userQuery->isEmpty();
    if (context.transcript.isEmpty() && !hasQuery && !context.imageBase64) {
        refuse(noContextNotice(), AdvisoryNotice::needsListening);
        co_return;
    }

    AdvisoryContext prepared = context;
    if (m_coachingProfileStore)
        prepared.contextRefs = InterviewContext::contextRefs(context.preset, *m_coachingProfileStore,
                                                              Account::currentPrincipalId());

    if (advisory)
        setIsGenerating(true);
    setLastError(std::nullopt);
    if (m_model) {
        if (advisory) {
            // A new answer answers for the notices of earlier requests: a
            // refusal, a missing context, a failure, an earlier outcome. Only
            // a capture that still fails keeps its notice.
            for (const AdvisoryNotice kind : {AdvisoryNotice::refusal, AdvisoryNotice::needsListening,
                                              AdvisoryNotice::failure, AdvisoryNotice::result})
                m_model->clearAdvisoryNotice(kind);
            m_model->setAdvisoryGenerationID(id);
            m_model->setAdvisoryText(QString());
            m_model->setLastAdvisoryMode(context.mode);
            m_model->setIsStreamingTokens(true);
        } else {
            m_model->setRealtimeAdvisoryText(QString());
        }
    }

    QPointer<AppModel> model = m_model;
    auto batcher = std::make_shared<StreamBatcher>(
        [model, advisory](const QString &piece) {
            if (!model)
                return;
            if (advisory)
                model->setAdvisoryText(model->advisoryText() + piece);
            else
                model->setRealtimeAdvisoryText(model->realtimeAdvisoryText() + piece);
        },
        StreamBatcher::defaultInterval, m_batchScheduler);
    targetState.batcher = batcher;

    std::shared_ptr<AdvisoryService> service = m_advisoryService;
    auto stream = service->generateAdvisoryStream(prepared);
    auto consumer = std::make_shared<Consumer>();
    consumer->stream = stream;
    targetState.consumer = consumer;

    co_await consume(target, id, batcher, stream, std::move(context), consumer);
    if (!self)
        co_return;
    TargetState &after = state(target);
    if (after.consumer == consumer)
        after.consumer.reset();
    if (after.batcher == batcher)
        after.batcher.reset();
    release();
}

QCoro::Task<void> AdvisoryManager::consume(StreamTarget target, QUuid id, std::shared_ptr<StreamBatcher> batcher,
                                           std::shared_ptr<AdvisoryStream> stream, AdvisoryContext context,
                                           std::shared_ptr<Consumer> consumer)
{
    QPointer<AdvisoryManager> self(this);
    const bool advisory = target == StreamTarget::advisory;
    std::exception_ptr error;
    qsizetype received = 0;
    try {
        while (true) {
            const std::optional<QString> piece = co_await stream->next();
            if (!self) {
                stream->terminate();
                co_return;
            }
            if (!piece)
                break;
            if (consumer->cancelled || !isCurrent(target, id)) {
                stream->terminate();
                break;
            }
            if (received + piece->size() > AnswerCap::characterLimit) {
                // Past the cap: the answer ends here, and the reply is not
                // read any further. The model keeps it capped: cut between
                // whole characters (an emoji across the limit goes whole,
                // also where it began in an earlier piece) and saying so.
                batcher->append(piece->left(AnswerCap::takenLength(*piece, received)));
                stream->terminate();
                break;
            }
            received += piece->size();
            batcher->append(*piece);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;

    const bool current = isCurrent(target, id) && !consumer->cancelled;
    if (!error) {
        if (!current) {
            batcher->cancel();
        } else {
            batcher->finish();
            if (advisory) {
                setIsGenerating(false);
                if (m_model)
                    m_model->setIsStreamingTokens(false);
                setLastAdvisoryStreamSucceeded(true);
                // Minutes belong to the meeting's record, kept or deleted
                // with it: as a log they would be a copy beyond its reach.
                if (m_model && isInterview(context.preset) && context.mode != AdvisoryMode::summary)
                    storeInterviewLog(context);
            }
        }
    } else if (isCancellation(error)) {
        batcher->cancel();
        if (current && advisory) {
            setIsGenerating(false);
            if (m_model)
                m_model->setIsStreamingTokens(false);
        }
    } else if (!current) {
        batcher->cancel();
    } else {
        // The text received before the failure stays, also the part still
        // waiting for the batcher's next tick; the error follows it.
        batcher->finish();
        const QString description = UserFacingError::describe(error);
        setLastError(description);
        if (advisory) {
            setIsGenerating(false);
            if (m_model) {
                m_model->setIsStreamingTokens(false);
                m_model->showAdvisoryNotice(QStringLiteral("Error: ") + description, AdvisoryNotice::failure);
            }
        } else {
            qCWarning(KelvrinLogger::advisory()) << "Proactive advice failed:" << description;
        }
    }
    if (isCurrent(target, id))
        state(target).requestID.reset();
}

void AdvisoryManager::storeInterviewLog(const AdvisoryContext &context)
{
    InterviewLog log;
    log.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    log.sessionId = m_model->activeJDSessionId();
    log.userQuery = context.userQuery ? *context.userQuery : advisoryModeRawValue(context.mode);
    log.advisoryResponse = m_model->advisoryText();
    log.depthLevel = depthLevelValue(context.depth);
    log.createdAt = QDateTime::currentDateTimeUtc();
    try {
        DatabaseManager::shared().saveInterviewLog(log);
    } catch (...) {
        // A lost log entry must not disturb the live answer.
    }
}

void AdvisoryManager::cancelGeneration()
{
    if (m_advisory.consumer)
        m_advisory.consumer->cancel();
    m_advisory.consumer.reset();
    if (m_advisory.batcher)
        m_advisory.batcher->cancel();
    m_advisory.batcher.reset();
    m_advisory.requestID.reset();
    setLastAdvisoryStreamSucceeded(false);
    if (m_realtime.consumer)
        m_realtime.consumer->cancel();
    m_realtime.consumer.reset();
    if (m_realtime.batcher)
        m_realtime.batcher->cancel();
    m_realtime.batcher.reset();
    m_realtime.requestID.reset();
    setIsGenerating(false);
    if (m_model)
        m_model->setIsStreamingTokens(false);
}

QCoro::Task<QString> AdvisoryManager::analyzeJD(QString jd)
{
    std::shared_ptr<AdvisoryService> service = m_advisoryService;
    if (!service)
        co_return notConfiguredNotice();
    QPointer<AdvisoryManager> self(this);
    const quint64 run = ++m_analysisRun;
    setIsGenerating(true);
    QString result;
    std::exception_ptr error;
    try {
        result = co_await service->analyzeJD(std::move(jd));
    } catch (...) {
        error = std::current_exception();
    }
    if (self && run == self->m_analysisRun)
        setIsGenerating(false);
    if (error)
        co_return QStringLiteral("Analysis Error: ") + UserFacingError::describe(error);
    co_return result;
}

QCoro::Task<JDAnalysis> AdvisoryManager::analyzeJDStructured(QString jd)
{
    std::shared_ptr<AdvisoryService> service = m_advisoryService;
    if (!service)
        throw AdvisoryError::apiError(notConfiguredNotice());
    QPointer<AdvisoryManager> self(this);
    const quint64 run = ++m_analysisRun;
    setIsGenerating(true);
    std::optional<JDAnalysis> result;
    std::exception_ptr error;
    try {
        result = co_await service->analyzeJDStructured(std::move(jd));
    } catch (...) {
        error = std::current_exception();
    }
    // An older analysis that ends while a newer one runs leaves the flag set.
    if (self && run == self->m_analysisRun)
        setIsGenerating(false);
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*result);
}

QCoro::Task<void> AdvisoryManager::generateRealtime(QString transcript, std::optional<QString> selfLabel)
{
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    const CoachingPreset preset = model->currentPreset();
    bool answeredFromBrief = false;

    if (isInterview(preset)) {
        QStringList lines = transcript.split(QLatin1Char('\n'));
        if (lines.size() > 10)
            lines = lines.mid(lines.size() - 10);

        QList<InterviewQuestion> predicted;
        if (const auto analysis = model->jdAnalysis())
            predicted = analysis->predictedQuestions;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (QuestionBriefStore *store =
                m_questionBriefStoreOverride ? m_questionBriefStoreOverride.get() : m_questionBriefStore.get()) {
            try {
                if (const auto brief = store->latestBrief(QuestionBriefContextType::resumeJD, now))
                    predicted += brief->predictedQuestions();
            } catch (...) {
                // An unreadable brief counts as none.
            }
        }
        const QString label = selfLabel.value_or(preset.selfSpeakerLabel);
        const auto detection = QuestionDetector::detect(
            lines, predicted.isEmpty() ? std::nullopt : std::optional<QList<InterviewQuestion>>(predicted), label);
        if (detection) {
            if (detection->text != model->detectedQuestion()) {
                model->setDetectedQuestion(detection->text);
                model->setMatchedQuestion(detection->matchedPrediction);
                model->setIsShowingCoaching(true);
                if (const auto &match = detection->matchedPrediction) {
                    model->setCoachingGuidance(QStringLiteral("**[") + match->category() + QStringLiteral("]** ")
                                               + match->question() + QStringLiteral("\n\n**STAR Approach:** ")
                                               + match->starApproach()
                                               + QStringLiteral("\n\n**Why they're asking:** ") + match->reasoning());
                } else {
                    model->setCoachingGuidance(
                        QStringLiteral("**Detected Question:** ") + detection->text
                        + QStringLiteral("\n\n**Suggested approach:** Use STAR format. Reference specific frameworks "
                                         "and metrics from your experience."));
                }
            }
            const auto &match = detection->matchedPrediction;
            if (detection->matchScore >= 0.6 && match && match->briefId() && match->briefExpiresAt()
                && *match->briefExpiresAt() > now) {
                qCDebug(KelvrinLogger::advisory()).noquote()
                    << QStringLiteral("no-LLM cached serve: brief=%1 matchScore=%2")
                           .arg(*match->briefId())
                           .arg(detection->matchScore, 0, 'f', 6);
                answeredFromBrief = true;
            }
        }
    }

    if (model->isAutoDepthEnabled()) {
        const AudienceDetector::Detection audience = AudienceDetector::detect(transcript);
        if (audience.confidence > 0.4) {
            model->setSuggestedDepth(audience.depth);
            model->setDepthSuggestionReason(audience.reason);
        }
    }

    if (answeredFromBrief)
        co_return;
    AdvisoryContext context(transcript, std::nullopt, model->currentDepth(), AdvisoryMode::realtime, preset,
                            model->jobDescription(), model->companyIntel(), model->compensationIntel(),
                            model->resumeContent());
    co_await generateStreaming(std::move(context), StreamTarget::realtime);
}

std::function<QCoro::Task<void>(QString, QString)> AdvisoryManager::realtimeAdviceHandler()
{
    return [](QString transcript, QString selfLabel) -> QCoro::Task<void> {
        return AdvisoryManager::shared().generateRealtime(
            std::move(transcript), selfLabel.isEmpty() ? std::nullopt : std::optional<QString>(selfLabel));
    };
}

QCoro::Task<void> AdvisoryManager::generateAboutScreen(std::optional<QString> query, QString transcript,
                                                       StreamTarget target, bool isCodingCapture)
{
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    QPointer<AdvisoryManager> self(this);

    QString image;
    std::exception_ptr error;
    try {
        if (m_screenCapture)
            image = co_await m_screenCapture();
        else
            image = co_await ScreenVisionManager::captureMainDisplayBase64JPEG(1280, 0.6);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || !model)
        co_return;
    if (error) {
        const QString description = captureFailureReason(error);
        qCWarning(KelvrinLogger::advisory()).noquote() << QStringLiteral("Screen capture failed: %1").arg(description);
        if (model->isPanicked())
            co_return;
        const QString text = screenCaptureFailureText(description);
        if (target == StreamTarget::advisory) {
            model->showAdvisoryNotice(text, AdvisoryNotice::failure);
            model->setIsStreamingTokens(false);
        } else {
            // A failed proactive look must not replace the user's own answer.
            setLastError(text);
        }
        co_return;
    }
    if (model->isPanicked())
        co_return;

    QString question;
    bool coding = isCodingCapture;
    if (query && !query->isEmpty()) {
        question = *query;
    } else if (isCodingCapture) {
        question = codingScreenQuestion();
    } else {
        question = plainScreenQuestion();
        coding = false;
    }
    AdvisoryContext context(transcript, question, model->currentDepth(), AdvisoryMode::whatShouldISay,
                            model->currentPreset(), model->jobDescription(), model->companyIntel(),
                            model->compensationIntel(), model->resumeContent());
    context.imageBase64 = image;
    context.isCodingCapture = coding;
    co_await generateStreaming(std::move(context), target);
}
