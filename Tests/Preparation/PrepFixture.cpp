#include "PrepFixture.h"

#include "KeychainManager.h"
#include "PasteLimitedTextEdit.h"
#include "ScriptedSecretBackend.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include <QSignalSpy>

#include <algorithm>

bool editorsSettle(QWidget *root)
{
    return TestEnvironment::waitUntil(
        [root] {
            const QList<PasteLimitedTextEdit *> editors = root->findChildren<PasteLimitedTextEdit *>();
            return std::none_of(editors.begin(), editors.end(), [](PasteLimitedTextEdit *edit) { return edit->isFilling(); });
        },
        std::chrono::seconds(30));
}

void PrepFixture::SetUp()
{
    KeychainManager::setBackend(std::make_shared<ScriptedSecretBackend>());
    UserDefaults::standard().clear();
    m_database = std::make_unique<DatabaseManager>(m_dir.filePath(QStringLiteral("bramblewick.db")));
    m_model = std::make_unique<AppModel>();
    m_service = std::make_shared<HeldAnalysisService>();
    m_advisory = std::make_unique<AdvisoryManager>();
    m_advisory->setModel(m_model.get());
    m_advisory->setAdvisoryService(m_service);
    m_server = std::make_unique<FakeServer>();
    m_web = m_server->addModule<FakeWebSourcesService>();
    m_server->setRecording(true);
    ASSERT_TRUE(m_server->listen());

    m_now = QDateTime(QDate(2027, 3, 4), QTime(9, 30), Qt::UTC);
    m_options.database = m_database.get();
    m_options.newsBaseUrl = m_server->baseUrl();
    m_options.secSearchBaseUrl = m_server->baseUrl();
    m_options.policy.allowLoopbackHttp = true;
    m_options.policy.idleTimeout = std::chrono::milliseconds(1500);
    m_options.policy.totalTimeout = std::chrono::seconds(8);
    m_options.policy.documentMaxBytes = 1024 * 1024;
    // Every reading of the clock is a second later, so stamps differ.
    m_options.clock = [this] {
        m_now = m_now.addSecs(1);
        return m_now;
    };
    makeController();
}

void PrepFixture::makeController()
{
    m_controller = std::make_unique<JDImportController>(m_model.get(), m_advisory.get(), m_options);
}

void PrepFixture::importFileAndWait(const QString &path, JDImportController::ImportTarget target)
{
    QSignalSpy finished(m_controller.get(), &JDImportController::fileImportFinished);
    m_controller->importFile(path, target);
    ASSERT_TRUE(TestEnvironment::waitUntil([&] { return finished.count() == 1; }, std::chrono::seconds(20)))
        << path.toStdString();
}

void PrepFixture::TearDown()
{
    m_controller.reset();
    m_advisory.reset();
    m_model.reset();
    m_server.reset();
    KeychainManager::setBackend(nullptr);
}

QUrl PrepFixture::docUrl(const QString &path) const
{
    QUrl url = m_server->baseUrl();
    url.setPath(path);
    return url;
}

JDAnalysis PrepFixture::sampleAnalysis(const QString &tone)
{
    JDAnalysis analysis;
    analysis.strategicChallenges = {QStringLiteral("Build a security program"), QStringLiteral("Pass SOC 2")};
    analysis.starPrompts = {STARPrompt(QStringLiteral("Breach response"), QStringLiteral("Tell me about an incident"))};
    analysis.regulatoryFrameworks = {QStringLiteral("SOC 2"), QStringLiteral("ISO 27001")};
    analysis.executiveTone = tone;
    analysis.companyIntel = QStringLiteral("Series C fintech");
    analysis.compensationIntel.salaryRange = QStringLiteral("$300k-$400k");
    analysis.compensationIntel.negotiationContext = QStringLiteral("Equity refresh");
    analysis.predictedQuestions = {InterviewQuestion(QStringLiteral("Leadership"), QStringLiteral("How do you build a team?"),
                                                     QStringLiteral("New org"), QStringLiteral("Hire, then delegate"))};
    return analysis;
}
