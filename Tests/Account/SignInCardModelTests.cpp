#include "Account.h"
#include "AccountNotifier.h"
#include "CredentialPersistError.h"
#include "SignInCardModel.h"
#include "SupabaseAuthError.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoroSignal>

using TestEnvironment::waitUntil;

namespace {

// An account service whose requests wait until the test releases them, each
// with the outcome the test chose.
class HeldAccount : public QObject, public AccountProviding
{
    Q_OBJECT

public:
    std::optional<QString> backendCredential() const override { return std::nullopt; }
    QCoro::Task<void> refresh() override { co_return; }
    std::optional<QString> principalId() const override { return std::nullopt; }
    void logOut() override {}

    QCoro::Task<void> sendLoginCode(QString email) override
    {
        sent.append(email);
        co_await hold();
    }
    QCoro::Task<void> logIn(QString email, QString code) override
    {
        logIns.append({email, code});
        co_await hold();
    }

    // Lets the request in flight finish, failing with the error if one is given.
    void release(std::optional<SupabaseAuthError> error = std::nullopt)
    {
        m_error = std::move(error);
        Q_EMIT released();
    }

    QStringList sent;
    QList<QPair<QString, QString>> logIns;

Q_SIGNALS:
    void released();

private:
    QCoro::Task<void> hold()
    {
        ++pending;
        co_await qCoro(this, &HeldAccount::released);
        --pending;
        if (m_error)
            throw *m_error;
    }

public:
    int pending = 0;

private:
    std::optional<SupabaseAuthError> m_error;
};

class SignInCardModelTest : public ::testing::Test
{
protected:
    void SetUp() override { Account::install(account); }
    void TearDown() override { Account::install(nullptr); }

    void reachCodeStep()
    {
        model->setEmail(QStringLiteral(" ada@example.com\n"));
        model->sendLoginCode();
        ASSERT_TRUE(waitUntil([&] { return account->pending == 1; }));
        account->release();
        ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
        ASSERT_EQ(model->loginPhase(), SignInCardModel::LoginPhase::enterCode);
    }

    std::shared_ptr<HeldAccount> account = std::make_shared<HeldAccount>();
    int signedIn = 0;
    std::unique_ptr<SignInCardModel> model = std::make_unique<SignInCardModel>([this] { ++signedIn; });
};

TEST(SignInCardEmailTest, WhatLooksLikeAnAddress)
{
    const QList<QPair<QString, bool>> cases = {
        {QStringLiteral("ada@example.com"), true},
        {QStringLiteral("  ada@example.com\n"), true},
        {QStringLiteral("a b@c@example.com"), true}, // only the part after the first "@" is examined
        {QStringLiteral("@example.com"), false},
        {QStringLiteral("ada@"), false},
        {QStringLiteral("ada"), false},
        {QStringLiteral("ada@example"), false},
        {QStringLiteral("ada@.example.com"), false},
        {QStringLiteral("ada@example.com."), false},
        {QStringLiteral("   "), false},
    };
    for (const auto &[email, valid] : cases)
        EXPECT_EQ(SignInCardModel::emailLooksValid(email), valid) << email.toStdString();
}

TEST_F(SignInCardModelTest, AnInvalidAddressIsExplainedAndNothingIsSent)
{
    model->setEmail(QStringLiteral("ada@example"));
    EXPECT_FALSE(model->canSendCode());
    model->sendLoginCode(); // Return in the field, with the button disabled
    EXPECT_EQ(model->errorText(), QStringLiteral("Enter a valid email address."));
    EXPECT_FALSE(model->isBusy());
    EXPECT_TRUE(account->sent.isEmpty());
}

TEST_F(SignInCardModelTest, SendingIsBusyUntilTheReplyThenShowsTheCodeStep)
{
    model->setEmail(QStringLiteral(" ada@example.com\n"));
    model->sendLoginCode();
    EXPECT_TRUE(model->isBusy());
    EXPECT_EQ(model->sendButtonTitle(), QStringLiteral("Sending\u2026"));
    EXPECT_FALSE(model->canSendCode());
    model->sendLoginCode(); // a second press while busy does nothing
    ASSERT_TRUE(waitUntil([&] { return account->pending == 1; }));
    EXPECT_EQ(account->sent, QStringList{QStringLiteral("ada@example.com")});

    account->release();
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_EQ(model->loginPhase(), SignInCardModel::LoginPhase::enterCode);
    EXPECT_EQ(model->codeInstruction(), QStringLiteral("Enter the 6-digit code we emailed to ada@example.com."));
    EXPECT_EQ(model->sendButtonTitle(), QStringLiteral("Email me a code"));
    EXPECT_EQ(account->sent.size(), 1);
}

TEST_F(SignInCardModelTest, AFailedSendShowsTheServiceTextAndKeepsTheStep)
{
    model->setEmail(QStringLiteral("ada@example.com"));
    model->sendLoginCode();
    ASSERT_TRUE(waitUntil([&] { return account->pending == 1; }));
    account->release(SupabaseAuthError(SupabaseAuthError::Case::rateLimited));
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_EQ(model->errorText(), QStringLiteral("Too many attempts \u2014 wait a minute and try again."));
    EXPECT_EQ(model->loginPhase(), SignInCardModel::LoginPhase::enterEmail);
}

TEST_F(SignInCardModelTest, BlankCodesAreIgnoredWithoutAMessage)
{
    reachCodeStep();
    model->setLoginCode(QStringLiteral(" \t "));
    EXPECT_FALSE(model->canLogIn());
    model->logIn();
    EXPECT_TRUE(account->logIns.isEmpty());
    EXPECT_FALSE(model->errorText().has_value());
}

TEST_F(SignInCardModelTest, AWrongCodeThenResendThenSignIn)
{
    reachCodeStep();
    model->setLoginCode(QStringLiteral(" 123456 "));
    model->logIn();
    // Every busy label shows, whichever request runs.
    EXPECT_EQ(model->logInButtonTitle(), QStringLiteral("Logging in\u2026"));
    EXPECT_EQ(model->resendButtonTitle(), QStringLiteral("Sending\u2026"));
    EXPECT_FALSE(model->canUseDifferentEmail());
    ASSERT_TRUE(waitUntil([&] { return account->pending == 1; }));
    ASSERT_EQ(account->logIns.size(), 1);
    EXPECT_EQ(account->logIns.first(), qMakePair(QStringLiteral("ada@example.com"), QStringLiteral("123456")));
    account->release(SupabaseAuthError(SupabaseAuthError::Case::invalidCode));
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_EQ(model->errorText(),
              QStringLiteral("That code wasn't right. Check the 6-digit code from your email and try again."));
    EXPECT_EQ(model->loginCode(), QStringLiteral(" 123456 "));
    EXPECT_EQ(signedIn, 0);

    // Resend: same address, the code step and the typed code stay; the error clears.
    model->sendLoginCode();
    EXPECT_FALSE(model->errorText().has_value());
    ASSERT_TRUE(waitUntil([&] { return account->pending == 1; }));
    account->release();
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_EQ(account->sent.size(), 2);
    EXPECT_EQ(model->loginPhase(), SignInCardModel::LoginPhase::enterCode);
    EXPECT_EQ(model->loginCode(), QStringLiteral(" 123456 "));

    model->logIn();
    ASSERT_TRUE(waitUntil([&] { return account->pending == 1; }));
    account->release();
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_EQ(signedIn, 1);
    EXPECT_FALSE(model->errorText().has_value());
}

TEST_F(SignInCardModelTest, UseADifferentEmailKeepsTheAddressAndEmptiesCodeAndError)
{
    reachCodeStep();
    model->setLoginCode(QStringLiteral("1"));
    model->logIn();
    ASSERT_TRUE(waitUntil([&] { return account->pending == 1; }));
    account->release(SupabaseAuthError(SupabaseAuthError::Case::expiredCode));
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    model->useDifferentEmail();
    EXPECT_EQ(model->loginPhase(), SignInCardModel::LoginPhase::enterEmail);
    EXPECT_EQ(model->email(), QStringLiteral(" ada@example.com\n"));
    EXPECT_TRUE(model->loginCode().isEmpty());
    EXPECT_FALSE(model->errorText().has_value());
}

TEST_F(SignInCardModelTest, TheKeyringWarningFollowsTheNotificationsAndLeavesTheError)
{
    model->setEmail(QStringLiteral("bad"));
    model->sendLoginCode();
    AccountNotifier::instance().postCredentialPersistFailed(nullptr);
    EXPECT_EQ(model->credentialWarning(), CredentialPersistError::keychainRefusalWarning());
    EXPECT_EQ(model->errorText(), QStringLiteral("Enter a valid email address."));
    AccountNotifier::instance().postCredentialPersistRecovered(nullptr);
    EXPECT_FALSE(model->credentialWarning().has_value());
    EXPECT_TRUE(model->errorText().has_value());
}

TEST_F(SignInCardModelTest, ASignInThatCompletesAfterTheCardIsGoneStillTakesEffect)
{
    reachCodeStep();
    model->setLoginCode(QStringLiteral("654321"));
    model->logIn();
    ASSERT_TRUE(waitUntil([&] { return account->pending == 1; }));
    model.reset();
    account->release();
    ASSERT_TRUE(waitUntil([&] { return signedIn == 1; }));
}

TEST_F(SignInCardModelTest, TheSignedOutPlaceholderExplainsThatLoginIsUnavailable)
{
    Account::install(nullptr);
    model->setEmail(QStringLiteral("ada@example.com"));
    model->sendLoginCode();
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_EQ(model->errorText(), QStringLiteral("Login isn't available in this build."));
}

} // namespace

#include "SignInCardModelTests.moc"
