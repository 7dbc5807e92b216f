#include "InterviewQuestion.h"
#include "KelvrinAPIClient.h"
#include "QuestionBrief.h"
#include "SupabaseAuthClient.h"
#include "SupabaseSession.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <functional>

namespace {

// Every place that turns a number of seconds from outside into a moment, fed
// numbers no date can hold. None may wrap round into some other date: a time
// sent by a server falls back as if it were missing, a stored one makes its
// record unreadable.
struct Site
{
    const char *name;
    // Reads the number (as JSON text); returns the moment taken, or none when
    // the value was refused the way the site refuses it.
    std::function<std::optional<QDateTime>(const std::string &number)> read;
};

const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, QTimeZone::utc());

std::optional<QDateTime> decodeOrNone(const std::function<QDateTime()> &decode)
{
    try {
        return decode();
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

const std::vector<Site> &sites()
{
    static const std::vector<Site> all = {
        {"realtime credential expires_at",
         [](const std::string &n) {
             return KelvrinAPIClient::parseEphemeral(
                        QByteArray::fromStdString(R"({"client_secret":{"value":"s","expires_at":)" + n + "}}"))
                 .expiresAt;
         }},
        // The login session falls back to one hour from now.
        {"login expires_at",
         [](const std::string &n) -> std::optional<QDateTime> {
             const auto expiry = SupabaseAuthClient::parseSession(
                                     QByteArray::fromStdString(
                                         R"({"access_token":"a","refresh_token":"r","expires_at":)" + n + "}"),
                                     now)
                                     .expiresAt;
             return expiry == now.addSecs(3600) ? std::nullopt : std::optional(expiry);
         }},
        {"login expires_in",
         [](const std::string &n) -> std::optional<QDateTime> {
             const auto expiry = SupabaseAuthClient::parseSession(
                                     QByteArray::fromStdString(
                                         R"({"access_token":"a","refresh_token":"r","expires_in":)" + n + "}"),
                                     now)
                                     .expiresAt;
             return expiry == now.addSecs(3600) ? std::nullopt : std::optional(expiry);
         }},
        {"stored session expiresAt",
         [](const std::string &n) {
             return decodeOrNone([&] {
                 return nlohmann::json::parse(R"({"accessToken":"a","refreshToken":"r","userId":"u","expiresAt":)" + n
                                              + "}")
                     .get<SupabaseSession>()
                     .expiresAt;
             });
         }},
        {"stored brief expiresAt",
         [](const std::string &n) {
             return decodeOrNone([&] {
                 return nlohmann::json::parse(
                            R"({"briefId":"b","userId":"u","schemaVersion":1,"contextType":"resume_jd",)"
                            R"("payload":{"company_research":"","likely_questions":[],"star_stories":[],)"
                            R"("questions_to_ask":[]},"sourceRefs":{},"createdAt":0,"expiresAt":)"
                            + n + "}")
                     .get<QuestionBrief>()
                     .expiresAt;
             });
         }},
        {"stored question briefExpiresAt",
         [](const std::string &n) {
             return decodeOrNone([&] {
                 return *nlohmann::json::parse(R"({"category":"c","question":"q","reasoning":"r","starApproach":"s",)"
                                               R"("briefExpiresAt":)"
                                               + n + "}")
                             .get<InterviewQuestion>()
                             .briefExpiresAt();
             });
         }},
    };
    return all;
}

} // namespace

TEST(ExtremeTimeValueTest, NumbersNoDateCanHoldAreRefusedEverywhere)
{
    const char *numbers[] = {
        "1e300", "-1e300",
        "9.3e15",               // past 64-bit milliseconds
        "-9.3e15",
        "18000000000000000000", // an unsigned 64-bit integer
        "253402300800",         // the year 10000, counted from either origin
        "-1e11",                // before the year 1
    };
    for (const Site &site : sites()) {
        for (const char *number : numbers) {
            SCOPED_TRACE(std::string(site.name) + " = " + number);
            const auto moment = site.read(number);
            EXPECT_FALSE(moment.has_value()) << "taken as " << moment->toString(Qt::ISODateWithMs).toStdString();
        }
        // An ordinary value still reads.
        SCOPED_TRACE(site.name);
        const auto ordinary = site.read("1900000000.25");
        ASSERT_TRUE(ordinary.has_value());
        EXPECT_TRUE(ordinary->isValid());
        EXPECT_EQ(ordinary->time().msec(), 250);
    }
}
