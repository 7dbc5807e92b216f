#include "MockAdvisoryService.h"

#include "MockError.h"

QCoro::Task<QString> MockAdvisoryService::generateAdvisory(AdvisoryContext context)
{
    ++callCount;
    lastContext = std::move(context);
    if (shouldFail)
        throw MockError::simulatedFailure();
    co_return mockResponse;
}

QCoro::Task<QString> MockAdvisoryService::analyzeJD(QString jd)
{
    Q_UNUSED(jd);
    co_return QStringLiteral("Mock JD Analysis: High strategic impact.");
}

QCoro::Task<JDAnalysis> MockAdvisoryService::analyzeJDStructured(QString jd)
{
    Q_UNUSED(jd);
    co_return cannedAnalysis();
}

JDAnalysis MockAdvisoryService::cannedAnalysis()
{
    JDAnalysis analysis;
    analysis.strategicChallenges = {QStringLiteral("Build and scale security program"),
                                    QStringLiteral("Achieve SOC 2 Type II compliance"),
                                    QStringLiteral("Establish zero-trust architecture")};
    analysis.starPrompts = {
        STARPrompt(QStringLiteral("Security team scaling"),
                   QStringLiteral("Tell me about a time you built a security team from scratch")),
        STARPrompt(QStringLiteral("Compliance achievement"),
                   QStringLiteral("Describe how you led a SOC 2 certification effort")),
        STARPrompt(QStringLiteral("Incident response"),
                   QStringLiteral("Walk me through a major security incident you managed")),
    };
    analysis.regulatoryFrameworks = {QStringLiteral("NIST CSF"), QStringLiteral("SOC 2"), QStringLiteral("ISO 27001")};
    analysis.executiveTone = QStringLiteral("Risk-Focused");
    analysis.companyIntel = QStringLiteral("Growth-stage company seeking security maturity");
    analysis.compensationIntel.equityMentioned = false;
    analysis.compensationIntel.negotiationContext = QStringLiteral("Standard executive package expected");
    analysis.predictedQuestions = {
        InterviewQuestion(QStringLiteral("Leadership"), QStringLiteral("How have you built and scaled security teams?"),
                          QStringLiteral("JD emphasizes team building"),
                          QStringLiteral("Describe growing a team from 3 to 15 members")),
        InterviewQuestion(QStringLiteral("Technical"), QStringLiteral("What's your approach to zero trust architecture?"),
                          QStringLiteral("Zero trust mentioned in requirements"),
                          QStringLiteral("Walk through a zero trust implementation project")),
    };
    return analysis;
}
