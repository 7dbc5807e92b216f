#include "CoachingProfileStore.h"
#include "CoachingProfileVerification.h"
#include "FakeProfileSigner.h"
#include "ScriptedSecretStore.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using TestEnvironment::runTask;

namespace {

// A known vector, computed outside this code base (Python's hmac module) over
// the canonical text below with the key "test-secret".
const QString knownSignature = QStringLiteral("_K5AkYI9rITlootX4VpfQ37eS4_veQQuxHUkaocA1Xs");
const QByteArray knownCanonical =
    R"({"user_id":"user-123","version":1,"payload":{"summary":"Lead)" "\xc3\xa9"
    R"(r","skills":["A","B"],"targetRoles":[],"achievements":[{"experienceIndex":0,"text":"Did \"x\"\n"},)"
    R"({"experienceIndex":-2,"text":"a/b"}]},"signed_at":1700000000000,"ttl_seconds":3600})";
const QString secret = QStringLiteral("test-secret");
const QString user = QStringLiteral("user-123");

CoachingProfileEnvelope knownEnvelope()
{
    CoachingProfileEnvelope envelope;
    envelope.version = 1;
    envelope.payload.summary = QStringLiteral("Lead\u00e9r");
    envelope.payload.skills = {QStringLiteral("A"), QStringLiteral("B")};
    envelope.payload.achievements = {{0, QStringLiteral("Did \"x\"\n")}, {-2, QStringLiteral("a/b")}};
    envelope.signedAtMillis = 1700000000000;
    envelope.ttlSeconds = 3600;
    envelope.signature = knownSignature;
    return envelope;
}

QDateTime at(double unixSeconds)
{
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(unixSeconds * 1000.0), Qt::UTC);
}

const QDateTime inside = at(1700000100);

TEST(CoachingProfileVerificationTest, CanonicalTextMatchesTheKnownVector)
{
    EXPECT_EQ(CoachingProfileVerification::canonicalJSON(user, knownEnvelope()), knownCanonical);
    EXPECT_TRUE(CoachingProfileVerification::verify(knownEnvelope(), user, secret, inside));
}

TEST(CoachingProfileVerificationTest, EscapingOfStringValues)
{
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("a\"b\\c"), QStringLiteral(R"("a\"b\\c")")},
        {QStringLiteral("\t\n\r"), QStringLiteral(R"("\t\n\r")")},
        {QString(QChar(0x1f)), QStringLiteral(R"("\u001f")")},
        {QString(QChar(0x08)), QStringLiteral(R"("\u0008")")},
        {QStringLiteral("caf\u00e9/\u007f"), QStringLiteral("\"caf\u00e9/\u007f\"")},
        {QStringLiteral("\U0001F600"), QStringLiteral("\"\U0001F600\"")},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(CoachingProfileVerification::jsonEscape(input), expected) << input.toStdString();
}

TEST(CoachingProfileVerificationTest, AgreesWithTheBackendSignerOnAwkwardProfiles)
{
    CoachingProfileEnvelope envelope;
    envelope.version = -3;
    envelope.payload.summary = QStringLiteral("tab\there \u0001 \u00e9 \"q\" \\ /");
    envelope.payload.skills = {};
    envelope.payload.targetRoles = {QStringLiteral("CISO"), QStringLiteral("\u0007")};
    envelope.payload.achievements = {};
    envelope.signedAtMillis = 1;
    envelope.ttlSeconds = 0;
    const nlohmann::json json = envelope;
    EXPECT_EQ(CoachingProfileVerification::canonicalJSON(user, envelope), FakeProfileSigner::canonicalText(user, json));
    envelope.signature = FakeProfileSigner::sign(secret.toUtf8(), user, json);
    EXPECT_TRUE(CoachingProfileVerification::verify(envelope, user, secret, at(0.001)));
}

TEST(CoachingProfileVerificationTest, RejectsWhatWasNotSignedForThisAccountWithThisKey)
{
    struct Case
    {
        const char *name;
        std::function<void(CoachingProfileEnvelope &, QString &, QString &)> change;
    };
    const QList<Case> cases = {
        {"tampered summary", [](auto &e, auto &, auto &) { e.payload.summary += u'!'; }},
        {"tampered achievement index", [](auto &e, auto &, auto &) { e.payload.achievements[0].experienceIndex = 1; }},
        {"reordered skills", [](auto &e, auto &, auto &) { std::swap(e.payload.skills[0], e.payload.skills[1]); }},
        {"longer time-to-live", [](auto &e, auto &, auto &) { e.ttlSeconds += 1; }},
        {"wrong key", [](auto &, auto &, auto &s) { s = QStringLiteral("test-secreT"); }},
        {"missing key", [](auto &, auto &, auto &s) { s.clear(); }},
        {"another account", [](auto &, auto &u, auto &) { u = QStringLiteral("user-124"); }},
        {"signature cut to 31 bytes",
         [](auto &e, auto &, auto &) {
             e.signature = QString::fromLatin1(
                 QByteArray::fromBase64(e.signature.toLatin1(), QByteArray::Base64UrlEncoding).left(31).toBase64());
         }},
        {"signature grown to 33 bytes",
         [](auto &e, auto &, auto &) {
             e.signature = QString::fromLatin1(
                 (QByteArray::fromBase64(e.signature.toLatin1(), QByteArray::Base64UrlEncoding) + 'x').toBase64());
         }},
        {"signature length 1 mod 4", [](auto &e, auto &, auto &) { e.signature += u'A'; }},
        {"whitespace in signature", [](auto &e, auto &, auto &) { e.signature.insert(4, u' '); }},
        {"empty signature", [](auto &e, auto &, auto &) { e.signature.clear(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CoachingProfileEnvelope envelope = knownEnvelope();
        QString principal = user;
        QString key = secret;
        c.change(envelope, principal, key);
        EXPECT_FALSE(CoachingProfileVerification::verify(envelope, principal, key, inside));
    }
}

TEST(CoachingProfileVerificationTest, SignatureEncodingsAndExpiryBoundary)
{
    CoachingProfileEnvelope envelope = knownEnvelope();
    for (const QString &signature :
         {knownSignature, knownSignature + u'=', QStringLiteral("/K5AkYI9rITlootX4VpfQ37eS4/veQQuxHUkaocA1Xs=")}) {
        envelope.signature = signature;
        EXPECT_TRUE(CoachingProfileVerification::verify(envelope, user, secret, inside)) << signature.toStdString();
    }
    envelope.signature = knownSignature;
    const double limit = 1700000000.0 + 3600.0;
    EXPECT_TRUE(CoachingProfileVerification::verify(envelope, user, secret, at(limit)));
    EXPECT_FALSE(CoachingProfileVerification::verify(envelope, user, secret, at(limit + 0.001)));
    // A signing time in the future is not held against the profile.
    EXPECT_TRUE(CoachingProfileVerification::verify(envelope, user, secret, at(1600000000)));
}

class CoachingProfileStoreTest : public ::testing::Test
{
protected:
    std::shared_ptr<ScriptedSecretStore> secrets = std::make_shared<ScriptedSecretStore>();
    CoachingProfileStore store{secrets, secret};
};

TEST_F(CoachingProfileStoreTest, StoresAVerifiedProfileAndReadsItBackOnlyForItsAccountWhileValid)
{
    ASSERT_TRUE(runTask(store.store(knownEnvelope(), user, inside)));
    EXPECT_EQ(secrets->raw(CoachingProfileStore::principalIdKey()), user);
    const auto payload = store.current(user, inside);
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(*payload, knownEnvelope().payload);

    EXPECT_FALSE(store.current(QStringLiteral("user-124"), inside).has_value());
    EXPECT_FALSE(store.current(user, at(1700003600.5)).has_value());
    // Neither read removed anything.
    EXPECT_TRUE(secrets->contains(CoachingProfileStore::envelopeKey()));
    EXPECT_TRUE(secrets->contains(CoachingProfileStore::principalIdKey()));
}

TEST_F(CoachingProfileStoreTest, AProfileThatDoesNotVerifyEmptiesTheCache)
{
    ASSERT_TRUE(runTask(store.store(knownEnvelope(), user, inside)));
    CoachingProfileEnvelope tampered = knownEnvelope();
    tampered.payload.skills.append(QStringLiteral("C"));
    EXPECT_FALSE(runTask(store.store(tampered, user, inside)));
    EXPECT_FALSE(secrets->contains(CoachingProfileStore::envelopeKey()));
    EXPECT_FALSE(secrets->contains(CoachingProfileStore::principalIdKey()));
}

TEST_F(CoachingProfileStoreTest, WithoutASigningSecretNothingIsEverCached)
{
    ASSERT_TRUE(runTask(store.store(knownEnvelope(), user, inside)));
    CoachingProfileStore keyless(secrets, QString());
    EXPECT_FALSE(keyless.current(user, inside).has_value());
    EXPECT_FALSE(runTask(keyless.store(knownEnvelope(), user, inside)));
    EXPECT_FALSE(secrets->contains(CoachingProfileStore::envelopeKey()));
}

// What the keyring holds is read when the store is built (at launch).
TEST_F(CoachingProfileStoreTest, TamperedOrDamagedStoredItemsAreNotTrusted)
{
    ASSERT_TRUE(runTask(store.store(knownEnvelope(), user, inside)));
    EXPECT_TRUE(CoachingProfileStore(secrets, secret).current(user, inside).has_value());
    QString text = secrets->raw(CoachingProfileStore::envelopeKey());
    text.replace(QStringLiteral("Lead"), QStringLiteral("Mislead"));
    secrets->setRaw(CoachingProfileStore::envelopeKey(), text);
    EXPECT_FALSE(CoachingProfileStore(secrets, secret).current(user, inside).has_value());

    secrets->setRaw(CoachingProfileStore::envelopeKey(), QStringLiteral("{not json"));
    CoachingProfileStore relaunched(secrets, secret);
    EXPECT_FALSE(relaunched.current(user, inside).has_value());
    // The next good store replaces it.
    ASSERT_TRUE(runTask(relaunched.store(knownEnvelope(), user, inside)));
    EXPECT_TRUE(relaunched.current(user, inside).has_value());
}

TEST_F(CoachingProfileStoreTest, ARefusedWriteIsReportedAndLeavesNoNewEnvelopeBesideAnOldId)
{
    ASSERT_TRUE(runTask(store.store(knownEnvelope(), user, inside)));
    secrets->refuseWrites(CoachingProfileStore::envelopeKey());
    EXPECT_FALSE(runTask(store.store(knownEnvelope(), user, inside)));

    secrets->allowWrites();
    secrets->setRaw(CoachingProfileStore::principalIdKey(), QStringLiteral("someone-else"));
    secrets->refuseWrites(CoachingProfileStore::principalIdKey());
    EXPECT_FALSE(runTask(store.store(knownEnvelope(), user, inside)));
    EXPECT_FALSE(secrets->contains(CoachingProfileStore::envelopeKey()));
    EXPECT_FALSE(secrets->contains(CoachingProfileStore::principalIdKey()));
}

} // namespace
