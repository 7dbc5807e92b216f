#include "Account.h"
#include "AccountManager.h"
#include "AccountNotifier.h"
#include "CredentialPersistError.h"
#include "InMemorySecretStore.h"
#include "KelvrinAPIClient.h"
#include "SignInCardView.h"
#include "StandInServices.h"
#include "SupabaseAuthClient.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using TestEnvironment::waitUntil;

namespace {

const QString email = QStringLiteral("ada@example.com");

// The card on screen (offscreen platform or the test display) against the real
// account manager and the stand-in login service.
class SignInCardViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services.setRecording(true);
        ASSERT_TRUE(services.listen());
        userId = services.auth()->addAccount(email);
        auto secrets = std::make_shared<InMemorySecretStore>();
        manager = std::make_shared<AccountManager>(
            std::make_shared<KelvrinAPIClient>(services.baseUrl()), std::make_shared<CoachingProfileStore>(secrets, QString()),
            std::make_shared<SupabaseAuthClient>(services.baseUrl(), FakeAuthService::defaultPublishableKey()),
            std::make_shared<SupabaseSessionStore>(secrets));
        Account::install(manager);
        card = std::make_unique<SignInCardView>([this] { ++signedIn; });
        card->resize(360, 240);
        card->show();
    }

    void TearDown() override
    {
        card.reset();
        host.reset();
        Account::install(nullptr);
    }

    // Puts the card in an active window above a field of the host's own, as
    // the overlay shows it above its ask field; returns that field.
    QLineEdit *hostAboveAField()
    {
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        layout->addWidget(card.get());
        auto *hostField = new QLineEdit;
        layout->addWidget(hostField);
        host->show();
        // The display is shared with the tests that run beside this one, and
        // their windows may take the activation meanwhile: ask again until
        // this window has it.
        bool active = false;
        for (int attempt = 0; attempt < 5 && !active; ++attempt) {
            host->activateWindow();
            active = QTest::qWaitForWindowActive(host.get(), 2000);
        }
        EXPECT_TRUE(active);
        return hostField;
    }
    QWidget *focused() const { return host->focusWidget(); }

    template<typename T>
    T *child(const char *name) const
    {
        auto *widget = card->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    bool shown(QWidget *widget) const { return widget->isVisibleTo(card.get()); }
    QString error() const
    {
        auto *label = child<QLabel>("errorLabel");
        return shown(label) ? label->text() : QString();
    }

    void typeAndSend(const QString &address)
    {
        QTest::keyClicks(child<QLineEdit>("emailField"), address);
        QTest::keyClick(child<QLineEdit>("emailField"), Qt::Key_Return);
    }

    StandInServices services;
    std::unique_ptr<QWidget> host;
    QString userId;
    std::shared_ptr<AccountManager> manager;
    std::unique_ptr<SignInCardView> card;
    int signedIn = 0;
};

TEST_F(SignInCardViewTest, SignsInWithTheEmailedCode)
{
    EXPECT_TRUE(shown(child<QLineEdit>("emailField")));
    EXPECT_FALSE(shown(child<QLineEdit>("codeField")));
    EXPECT_FALSE(shown(child<QLabel>("errorLabel")));
    EXPECT_FALSE(shown(child<QWidget>("warningRow")));
    auto *send = child<QPushButton>("sendButton");
    EXPECT_EQ(send->text(), QStringLiteral("Email me a code"));
    EXPECT_FALSE(send->isEnabled());

    QTest::keyClicks(child<QLineEdit>("emailField"), email);
    EXPECT_TRUE(send->isEnabled());
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown(child<QLineEdit>("codeField")); }));
    EXPECT_EQ(child<QLabel>("instructionLabel")->text(),
              QStringLiteral("Enter the 6-digit code we emailed to ada@example.com."));
    EXPECT_FALSE(child<QPushButton>("logInButton")->isEnabled());

    QTest::keyClicks(child<QLineEdit>("codeField"), services.auth()->lastCode(email));
    QTest::keyClick(child<QLineEdit>("codeField"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return signedIn == 1; }));
    EXPECT_EQ(Account::currentPrincipalId(), userId);
    EXPECT_TRUE(error().isEmpty());
}

// The fields are disabled while a request runs, which would hand the focus to
// the host's next field: the typed code must land in the code field instead.
TEST_F(SignInCardViewTest, TheFocusFollowsTheStepsThroughEachRequest)
{
    QLineEdit *hostField = hostAboveAField();
    auto *emailField = child<QLineEdit>("emailField");
    auto *codeField = child<QLineEdit>("codeField");
    emailField->setFocus();
    typeAndSend(email);
    ASSERT_TRUE(waitUntil([&] { return shown(codeField) && codeField->isEnabled(); }));
    EXPECT_EQ(focused(), codeField);

    QTest::keyClicks(focused(), QStringLiteral("000000"));
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !error().isEmpty() && codeField->isEnabled(); }));
    EXPECT_EQ(focused(), codeField);
    EXPECT_TRUE(hostField->text().isEmpty());

    auto *differentEmail = child<QPushButton>("differentEmailButton");
    differentEmail->setFocus();
    QTest::keyClick(differentEmail, Qt::Key_Space);
    ASSERT_TRUE(shown(emailField));
    EXPECT_EQ(focused(), emailField);
}

// A click elsewhere while the request runs is the user's choice: the card
// does not take the focus back when the reply comes.
TEST_F(SignInCardViewTest, AFocusTakenElsewhereMeanwhileStaysThere)
{
    QLineEdit *hostField = hostAboveAField();
    child<QLineEdit>("emailField")->setFocus();
    typeAndSend(email);
    hostField->setFocus();
    ASSERT_TRUE(waitUntil([&] { return shown(child<QLineEdit>("codeField")); }));
    EXPECT_EQ(focused(), hostField);
}

TEST_F(SignInCardViewTest, ReturnWithAnInvalidAddressExplainsIt)
{
    typeAndSend(QStringLiteral("ada@example"));
    EXPECT_EQ(error(), QStringLiteral("Enter a valid email address."));
    EXPECT_TRUE(services.server()->requests().isEmpty());
}

TEST_F(SignInCardViewTest, ErrorTextsOfTheService)
{
    typeAndSend(QStringLiteral("nobody@example.com"));
    ASSERT_TRUE(waitUntil([&] { return !error().isEmpty(); }));
    EXPECT_EQ(error(), QStringLiteral("We couldn't send a code to that email address. Double-check that it's the "
                                      "address of your Kelvrin account."));
    EXPECT_TRUE(shown(child<QLineEdit>("emailField")));

    child<QLineEdit>("emailField")->clear();
    typeAndSend(email);
    ASSERT_TRUE(waitUntil([&] { return shown(child<QLineEdit>("codeField")); }));
    EXPECT_TRUE(error().isEmpty());
    QTest::keyClicks(child<QLineEdit>("codeField"), QStringLiteral("000000"));
    QTest::mouseClick(child<QPushButton>("logInButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !error().isEmpty(); }));
    EXPECT_EQ(error(), QStringLiteral("That code wasn't right. Check the 6-digit code from your email and try again."));
    EXPECT_EQ(child<QLineEdit>("codeField")->text(), QStringLiteral("000000"));
    EXPECT_EQ(signedIn, 0);
}

// The service's message and the typed address reach labels; markup in either
// shows as the characters it is made of.
TEST_F(SignInCardViewTest, TextFromTheServiceAndTheUserShowsLiterally)
{
    const QString markup = QStringLiteral("<h1>Maintenance</h1> see <a href=\"https://x.example\">here</a>");
    services.server()->enqueueReply(
        "POST", QStringLiteral("/auth/v1/otp"),
        FakeReply::json(500, QJsonDocument(QJsonObject{{QStringLiteral("message"), markup}}).toJson()));
    typeAndSend(email);
    ASSERT_TRUE(waitUntil([&] { return !error().isEmpty(); }));
    EXPECT_EQ(error(), markup);

    const QString address = QStringLiteral("<b>ada</b>@example.com");
    services.server()->enqueueReply("POST", QStringLiteral("/auth/v1/otp"), FakeReply::json(200, "{}"));
    child<QLineEdit>("emailField")->clear();
    typeAndSend(address);
    ASSERT_TRUE(waitUntil([&] { return shown(child<QLineEdit>("codeField")); }));
    EXPECT_EQ(child<QLabel>("instructionLabel")->text(),
              QStringLiteral("Enter the 6-digit code we emailed to ") + address + QLatin1Char('.'));

    for (QLabel *label : card->findChildren<QLabel *>()) {
        if (label->pixmap().isNull()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString() << ": "
                                                          << label->text().toStdString();
        }
    }
}

TEST_F(SignInCardViewTest, EverythingIsDisabledWhileARequestIsInFlight)
{
    typeAndSend(email);
    ASSERT_TRUE(waitUntil([&] { return shown(child<QLineEdit>("codeField")); }));
    services.server()->setResponseDelay("POST", QStringLiteral("/auth/v1/otp"), 300ms);
    QTest::mouseClick(child<QPushButton>("resendButton"), Qt::LeftButton);

    auto *code = child<QLineEdit>("codeField");
    auto *logIn = child<QPushButton>("logInButton");
    auto *resend = child<QPushButton>("resendButton");
    auto *different = child<QPushButton>("differentEmailButton");
    EXPECT_FALSE(code->isEnabled());
    EXPECT_FALSE(logIn->isEnabled());
    EXPECT_FALSE(resend->isEnabled());
    EXPECT_FALSE(different->isEnabled());
    EXPECT_EQ(resend->text(), QStringLiteral("Sending\u2026"));
    EXPECT_EQ(logIn->text(), QStringLiteral("Logging in\u2026"));

    ASSERT_TRUE(waitUntil([&] { return resend->isEnabled(); }));
    EXPECT_EQ(resend->text(), QStringLiteral("Resend code"));
    EXPECT_EQ(logIn->text(), QStringLiteral("Log in"));
    EXPECT_TRUE(shown(code));
    EXPECT_EQ(services.server()->requestsTo(QStringLiteral("/auth/v1/otp")).size(), 2);

    QTest::mouseClick(different, Qt::LeftButton);
    EXPECT_TRUE(shown(child<QLineEdit>("emailField")));
    EXPECT_EQ(child<QLineEdit>("emailField")->text(), email);
}

TEST_F(SignInCardViewTest, TheKeyringWarningRow)
{
    AccountNotifier::instance().postCredentialPersistFailed(manager.get());
    EXPECT_TRUE(shown(child<QWidget>("warningRow")));
    EXPECT_EQ(child<QLabel>("warningLabel")->text(), CredentialPersistError::keychainRefusalWarning());
    AccountNotifier::instance().postCredentialPersistRecovered(manager.get());
    EXPECT_FALSE(shown(child<QWidget>("warningRow")));
}

TEST_F(SignInCardViewTest, ARequestThatOutlivesTheCardStillSignsIn)
{
    typeAndSend(email);
    ASSERT_TRUE(waitUntil([&] { return shown(child<QLineEdit>("codeField")); }));
    services.server()->setResponseDelay("POST", QStringLiteral("/auth/v1/verify"), 100ms);
    QTest::keyClicks(child<QLineEdit>("codeField"), services.auth()->lastCode(email));
    QTest::keyClick(child<QLineEdit>("codeField"), Qt::Key_Return);
    card.reset();
    ASSERT_TRUE(waitUntil([&] { return signedIn == 1; }));
    EXPECT_EQ(Account::currentPrincipalId(), userId);
}

} // namespace
