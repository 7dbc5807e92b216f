#include "InterviewQuestion.h"

#include "ReferenceDate.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTimeZone>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

json questionObject()
{
    return json::parse(R"json({
        "category": "Leadership",
        "question": "How do you report risk to the board?",
        "reasoning": "The role reports to the board.",
        "starApproach": "Situation: a breach..."
    })json");
}

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

TEST(InterviewQuestionId, MatchesIndependentlyComputedValues)
{
    // Computed with Python's hashlib from the documented algorithm:
    // sha256(briefId + "\x1f" + category + "\x1f" + question)[:16], version 5, RFC 4122 variant.
    struct Case
    {
        std::optional<QString> briefId;
        const char *category;
        const char *question;
        const char *expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "Leadership", "How do you report risk to the board?", "e1445047-da2c-5da5-9056-e77dd5c47bad"},
        {QStringLiteral("brief-42"), "General", "Tell me about yourself.", "a2fc24a9-7187-5c64-a206-b8bb34dc5b39"},
        {std::nullopt, "Técnico", "¿Cómo proteges los datos? 🔐", "cab4f726-9552-5b9a-9bf5-c8117a97bf97"},
        {std::nullopt, "", "", "b8c9e440-ead3-5dac-8f7c-c7e879d512a2"},
    };
    for (const Case &c : cases) {
        const QUuid id = InterviewQuestion::deterministicId(c.briefId, QString::fromUtf8(c.category),
                                                            QString::fromUtf8(c.question));
        EXPECT_EQ(uuidText(id), QString::fromLatin1(c.expected)) << c.question;
    }
}

TEST(InterviewQuestionId, CarriesVersionFiveAndTheRfcVariant)
{
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"),
                                  QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < 200; ++i) {
        const QUuid id = InterviewQuestion::deterministicId(QString::number(i * 7), QStringLiteral("c%1").arg(i),
                                                            QStringLiteral("q%1").arg(i * i));
        EXPECT_TRUE(form.match(uuidText(id)).hasMatch()) << uuidText(id).toStdString();
        EXPECT_EQ(id.version(), QUuid::Sha1); // Qt names version 5 after SHA-1
        EXPECT_EQ(id.variant(), QUuid::DCE);
    }
}

TEST(InterviewQuestionId, OnlyBriefCategoryAndQuestionTakePart)
{
    const auto base = questionObject().get<InterviewQuestion>();
    EXPECT_EQ(questionObject().get<InterviewQuestion>().id(), base.id());

    json other = questionObject();
    other["reasoning"] = "Something else entirely";
    other["starApproach"] = "";
    other["briefExpiresAt"] = 1000.0;
    EXPECT_EQ(other.get<InterviewQuestion>().id(), base.id());

    json emptyBrief = questionObject();
    emptyBrief["briefId"] = "";
    EXPECT_EQ(emptyBrief.get<InterviewQuestion>().id(), base.id());
    json nullBrief = questionObject();
    nullBrief["briefId"] = nullptr;
    EXPECT_EQ(nullBrief.get<InterviewQuestion>().id(), base.id());

    json brief = questionObject();
    brief["briefId"] = "b1";
    EXPECT_NE(brief.get<InterviewQuestion>().id(), base.id());

    // No trimming or case folding.
    json spaced = questionObject();
    spaced["question"] = "How do you report risk to the board? ";
    EXPECT_NE(spaced.get<InterviewQuestion>().id(), base.id());
    json cased = questionObject();
    cased["category"] = "leadership";
    EXPECT_NE(cased.get<InterviewQuestion>().id(), base.id());

    // The separator keeps the pieces apart: moving text between them changes the id.
    EXPECT_NE(InterviewQuestion::deterministicId(std::nullopt, QStringLiteral("ab"), QStringLiteral("c")),
              InterviewQuestion::deterministicId(std::nullopt, QStringLiteral("a"), QStringLiteral("bc")));
}

TEST(InterviewQuestionJson, OptionalBriefFieldsAreLeftOutWhenAbsent)
{
    const json encoded = questionObject().get<InterviewQuestion>();
    EXPECT_EQ(encoded, questionObject());
    EXPECT_FALSE(encoded.contains("briefId"));
    EXPECT_FALSE(encoded.contains("briefExpiresAt"));
    EXPECT_FALSE(encoded.contains("id"));
}

TEST(InterviewQuestionJson, BriefExpiryIsSecondsSinceTwoThousandOne)
{
    const QDateTime expiry(QDate(2026, 12, 12), QTime(14, 0, 0, 250), QTimeZone::utc());
    const InterviewQuestion question(QStringLiteral("General"), QStringLiteral("Why us?"), QStringLiteral("r"),
                                     QStringLiteral("s"), QStringLiteral("brief-7"), expiry);
    const json encoded = question;
    EXPECT_EQ(encoded.at("briefId"), "brief-7");
    ASSERT_TRUE(encoded.at("briefExpiresAt").is_number());
    EXPECT_DOUBLE_EQ(encoded.at("briefExpiresAt").get<double>(),
                     double(expiry.toSecsSinceEpoch() - 978307200) + 0.25);
    EXPECT_FALSE(encoded.contains("id"));

    const auto decoded = json::parse(encoded.dump()).get<InterviewQuestion>();
    EXPECT_EQ(decoded, question);
    EXPECT_EQ(decoded.briefExpiresAt()->toMSecsSinceEpoch(), expiry.toMSecsSinceEpoch());

    // A stored zero is the reference date itself, not the Unix epoch.
    json zero = questionObject();
    zero["briefExpiresAt"] = 0;
    EXPECT_EQ(*zero.get<InterviewQuestion>().briefExpiresAt(),
              QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
}

TEST(InterviewQuestionJson, RequiredKeysAndTypesAreEnforced)
{
    for (const char *key : {"category", "question", "reasoning", "starApproach"}) {
        json missing = questionObject();
        missing.erase(key);
        EXPECT_THROW(missing.get<InterviewQuestion>(), json::exception) << key;
        json wrong = questionObject();
        wrong[key] = 3;
        EXPECT_THROW(wrong.get<InterviewQuestion>(), json::exception) << key;
    }
    json badDate = questionObject();
    badDate["briefExpiresAt"] = "2026-12-12";
    EXPECT_THROW(badDate.get<InterviewQuestion>(), json::exception);
    json badBrief = questionObject();
    badBrief["briefId"] = 12;
    EXPECT_THROW(badBrief.get<InterviewQuestion>(), json::exception);
}
