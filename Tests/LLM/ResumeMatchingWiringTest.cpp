#include "AppModel.h"
#include "KeychainManager.h"
#include "ResumeMatchingEngine.h"
#include "ScriptedSecretBackend.h"
#include "UserDefaults.h"

#include <gtest/gtest.h>

// The application state's resume matches come from the coaching engine once
// it is installed.
TEST(ResumeMatchingWiringTest, StateDerivesMatchesThroughTheEngine)
{
    KeychainManager::setBackend(std::make_shared<ScriptedSecretBackend>());
    UserDefaults::standard().clear();
    ResumeMatchingEngine::install();
    {
        AppModel model;
        model.setResumeContent(u"VP of Security, Acme\nLed the audit and compliance programme; managed 12 vendors.\n"
                               u"Reduced incidents by 40%."_qs);
        JDAnalysis analysis;
        analysis.predictedQuestions = {
            InterviewQuestion(u"Leadership"_qs, u"How do you run compliance audits?"_qs, u"Role needs audit lead"_qs,
                              u"Describe one audit cycle"_qs),
        };
        model.setJdAnalysis(analysis);
        model.generateResumeMatches();
        const QList<ResumeMatch> matches = model.resumeMatches();
        ASSERT_EQ(matches.size(), 1);
        EXPECT_EQ(matches[0].experience.role, u"VP of Security"_qs);
        EXPECT_EQ(matches[0].experience.company, u"Acme"_qs);
        EXPECT_GT(matches[0].relevanceScore, 0.1);
        EXPECT_TRUE(matches[0].suggestedResponse.startsWith(u"**Situation:** Reference your role as VP of Security at Acme\n"_qs));

        model.setResumeContent(QString());
        model.generateResumeMatches();
        EXPECT_TRUE(model.resumeMatches().isEmpty());
    }
    ResumeMatching::install(nullptr);
    KeychainManager::setBackend(nullptr);
}
