#include "JDAnalysis.h"
#include "ResearchLink.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

json analysisObject()
{
    return json::parse(R"json({
        "strategicChallenges": ["Build a security program", "Pass SOC 2"],
        "starPrompts": [{"situation": "A breach at a vendor", "question": "How did you respond?"}],
        "regulatoryFrameworks": ["SOC 2", "ISO 27001"],
        "executiveTone": "Board-level, calm",
        "companyIntel": "Series C fintech",
        "compensationIntel": {"salaryRange": "$300k", "equityMentioned": true, "negotiationContext": "Competitive"},
        "predictedQuestions": [{"category": "Leadership", "question": "How do you report risk?",
                                "reasoning": "r", "starApproach": "s"}]
    })json");
}

} // namespace

TEST(JDAnalysisJson, DecodesAndReencodesWithTheSameCamelCaseKeys)
{
    const json object = analysisObject();
    const auto analysis = object.get<JDAnalysis>();
    EXPECT_EQ(analysis.strategicChallenges, (QList<QString>{"Build a security program", "Pass SOC 2"}));
    ASSERT_EQ(analysis.starPrompts.size(), 1);
    EXPECT_EQ(analysis.starPrompts.at(0).situation, QStringLiteral("A breach at a vendor"));
    EXPECT_EQ(analysis.compensationIntel.salaryRange, QStringLiteral("$300k"));
    EXPECT_TRUE(analysis.compensationIntel.equityMentioned);
    EXPECT_FALSE(analysis.compensationIntel.bonusStructure.has_value());
    ASSERT_EQ(analysis.predictedQuestions.size(), 1);
    EXPECT_EQ(analysis.predictedQuestions.at(0).question(), QStringLiteral("How do you report risk?"));

    EXPECT_EQ(json(analysis), object);

    // Reloading keeps question ids but gives STAR prompts fresh ones.
    const auto again = json::parse(json(analysis).dump()).get<JDAnalysis>();
    EXPECT_EQ(again.predictedQuestions.at(0).id(), analysis.predictedQuestions.at(0).id());
    EXPECT_NE(again.starPrompts.at(0).id, analysis.starPrompts.at(0).id);
    EXPECT_EQ(again.starPrompts.at(0).question, analysis.starPrompts.at(0).question);
}

TEST(JDAnalysisJson, EveryKeyIsRequiredButListsMayBeEmpty)
{
    json empty = analysisObject();
    empty["predictedQuestions"] = json::array();
    empty["starPrompts"] = json::array();
    EXPECT_TRUE(empty.get<JDAnalysis>().predictedQuestions.isEmpty());

    for (const char *key : {"strategicChallenges", "starPrompts", "regulatoryFrameworks", "executiveTone",
                            "companyIntel", "compensationIntel", "predictedQuestions"}) {
        json missing = analysisObject();
        missing.erase(key);
        EXPECT_THROW(missing.get<JDAnalysis>(), json::exception) << key;
    }

    struct Case
    {
        const char *what;
        std::function<void(json &)> spoil;
    };
    const std::vector<Case> cases = {
        {"equity as text", [](json &j) { j["compensationIntel"]["equityMentioned"] = "true"; }},
        {"no equity flag", [](json &j) { j["compensationIntel"].erase("equityMentioned"); }},
        {"no negotiation context", [](json &j) { j["compensationIntel"].erase("negotiationContext"); }},
        {"prompt without question", [](json &j) { j["starPrompts"][0].erase("question"); }},
        {"question without reasoning", [](json &j) { j["predictedQuestions"][0].erase("reasoning"); }},
        {"challenges not a list", [](json &j) { j["strategicChallenges"] = "one"; }},
        {"number in a text list", [](json &j) { j["regulatoryFrameworks"] = json::array({1}); }},
        {"tone as null", [](json &j) { j["executiveTone"] = nullptr; }},
    };
    for (const Case &c : cases) {
        json object = analysisObject();
        c.spoil(object);
        EXPECT_THROW(object.get<JDAnalysis>(), json::exception) << c.what;
    }
}

TEST(CompensationIntelJson, OptionalTextsMayBeAbsentOrNullAndAreLeftOutWhenAbsent)
{
    const auto bare = json::parse(R"({"equityMentioned": false, "negotiationContext": "n"})").get<CompensationIntel>();
    EXPECT_FALSE(bare.salaryRange.has_value());
    EXPECT_FALSE(bare.bonusStructure.has_value());
    const auto nulls = json::parse(R"({"salaryRange": null, "bonusStructure": null, "equityMentioned": false,
                                       "negotiationContext": "n"})")
                           .get<CompensationIntel>();
    EXPECT_EQ(nulls, bare);
    EXPECT_EQ(json(bare), json::parse(R"({"equityMentioned": false, "negotiationContext": "n"})"));
}

TEST(ResearchLinkJson, RoundTripsWithoutItsId)
{
    const ResearchLink link(QStringLiteral("Payscale"), QStringLiteral("https://www.payscale.com/x"), QStringLiteral("d"));
    const json encoded = link;
    EXPECT_EQ(encoded, json::parse(R"({"platform": "Payscale", "url": "https://www.payscale.com/x", "description": "d"})"));
    const auto decoded = encoded.get<ResearchLink>();
    EXPECT_EQ(decoded.platform, link.platform);
    EXPECT_NE(decoded.id, link.id);
    json missing = encoded;
    missing.erase("url");
    EXPECT_THROW(missing.get<ResearchLink>(), json::exception);
}
