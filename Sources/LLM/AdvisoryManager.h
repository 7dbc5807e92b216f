#pragma once

#include "AdvisoryContext.h"
#include "JDAnalysis.h"
#include "StreamBatcher.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AdvisoryService;
class AdvisoryStream;
class AppModel;
class CoachingProfileStore;
class QuestionBriefStore;

// The one place where advice is generated. Runs at most one stream per target:
// the user-requested one ("What should I say?", follow-ups, minutes, questions
// about the screen) into the advice text, and the proactive one (from the live
// transcript, screen insights) into the realtime advice text. A newer stream
// of a target replaces the older one, and every write checks the target's
// request identifier first, so superseded or cancelled work never writes.
// Main thread only.
class AdvisoryManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isGenerating READ isGenerating NOTIFY isGeneratingChanged)
    Q_PROPERTY(std::optional<QString> lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(bool lastAdvisoryStreamSucceeded READ lastAdvisoryStreamSucceeded NOTIFY lastAdvisoryStreamSucceededChanged)

public:
    enum class StreamTarget {
        advisory,
        realtime,
    };

    // Takes the screenshot of a screen question (base64 JPEG); throws a UserFacingError.
    using ScreenCapture = std::function<QCoro::Task<QString>()>;

    explicit AdvisoryManager(QObject *parent = nullptr);
    ~AdvisoryManager() override;

    // The process-wide instance, created on first use.
    static AdvisoryManager &shared();
    // Makes `manager` the process-wide one (owned by the app's composition
    // root); nullptr goes back to the one created on first use.
    static void setShared(AdvisoryManager *manager);

    bool isGenerating() const { return m_isGenerating; }
    std::optional<QString> lastError() const { return m_lastError; }
    bool lastAdvisoryStreamSucceeded() const { return m_lastAdvisoryStreamSucceeded; }

    std::shared_ptr<AdvisoryService> advisoryService() const { return m_advisoryService; }
    void setAdvisoryService(std::shared_ptr<AdvisoryService> service);
    AppModel *model() const;
    void setModel(AppModel *model);
    void setCoachingProfileStore(std::shared_ptr<CoachingProfileStore> store);
    void setQuestionBriefStore(std::shared_ptr<QuestionBriefStore> store);
    void setQuestionBriefStoreOverride(std::shared_ptr<QuestionBriefStore> store);
    // The clock of the batchers (tests give a virtual one).
    void setBatchScheduler(std::shared_ptr<StreamBatcher::Scheduler> scheduler);
    // How a screen question takes its screenshot (the main display by default).
    void setScreenCapture(ScreenCapture capture);

    // Streams advice for the context into the target's text. Returns when the
    // stream has ended: normally, with an error, superseded, cancelled or refused.
    QCoro::Task<void> generateStreaming(AdvisoryContext context, StreamTarget target);
    // The user dismissed the last stream failure (the overlay's error list).
    void dismissLastError() { setLastError(std::nullopt); }
    // Stops both streams and clears the busy state; the texts stay.
    void cancelGeneration();

    // The analysis text, or an error text. Never throws.
    QCoro::Task<QString> analyzeJD(QString jd);
    // Throws the client's error. The busy flag stays set until the newest of
    // the analyses under way has ended.
    QCoro::Task<JDAnalysis> analyzeJDStructured(QString jd);

    // Proactive advice from the live transcript (lines joined by newlines):
    // question guidance in the interview preset, the depth suggestion, then a
    // proactive stream. `selfLabel` none: the preset's own label.
    QCoro::Task<void> generateRealtime(QString transcript, std::optional<QString> selfLabel);
    // The transcription side's proactive trigger: hands (transcript, own label)
    // to generateRealtime on the shared instance.
    static std::function<QCoro::Task<void>(QString, QString)> realtimeAdviceHandler();

    // Asks about a screenshot of the main display.
    QCoro::Task<void> generateAboutScreen(std::optional<QString> query, QString transcript, StreamTarget target,
                                          bool isCodingCapture);

    std::optional<QUuid> currentRequestID(StreamTarget target) const;

    static QString notConfiguredNotice();
    static QString noContextNotice();
    static QString screenCaptureFailureText(const QString &description);
    static QString codingScreenQuestion();
    static QString plainScreenQuestion();

Q_SIGNALS:
    void isGeneratingChanged();
    void lastErrorChanged();
    void lastAdvisoryStreamSucceededChanged();
    void advisoryServiceChanged();
    void modelChanged();

private:
    // The handle of a running consumer: cancelling it ends its read at once.
    struct Consumer
    {
        bool cancelled = false;
        std::shared_ptr<AdvisoryStream> stream;
        void cancel();
    };
    struct TargetState
    {
        std::shared_ptr<Consumer> consumer;
        std::shared_ptr<StreamBatcher> batcher;
        std::optional<QUuid> requestID;
    };
    TargetState &state(StreamTarget target);
    bool isCurrent(StreamTarget target, const QUuid &id) const;

    QCoro::Task<void> consume(StreamTarget target, QUuid id, std::shared_ptr<StreamBatcher> batcher,
                              std::shared_ptr<AdvisoryStream> stream, AdvisoryContext context,
                              std::shared_ptr<Consumer> consumer);
    void storeInterviewLog(const AdvisoryContext &context);

    void setIsGenerating(bool value);
    void setLastError(const std::optional<QString> &value);
    void setLastAdvisoryStreamSucceeded(bool value);

    bool m_isGenerating = false;
    // Numbers the analyses: only the newest one clears the busy flag.
    quint64 m_analysisRun = 0;
    std::optional<QString> m_lastError;
    bool m_lastAdvisoryStreamSucceeded = false;
    std::shared_ptr<AdvisoryService> m_advisoryService;
    QPointer<AppModel> m_model;
    std::shared_ptr<CoachingProfileStore> m_coachingProfileStore;
    std::shared_ptr<QuestionBriefStore> m_questionBriefStore;
    std::shared_ptr<QuestionBriefStore> m_questionBriefStoreOverride;
    std::shared_ptr<StreamBatcher::Scheduler> m_batchScheduler;
    ScreenCapture m_screenCapture;
    TargetState m_advisory;
    TargetState m_realtime;
};
