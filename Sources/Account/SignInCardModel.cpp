#include "SignInCardModel.h"

#include "Account.h"
#include "AccountNotifier.h"
#include "CredentialPersistError.h"
#include "TextTrim.h"

namespace {

QString errorDescription(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError &userFacing) {
        return userFacing.description();
    } catch (...) {
        return QStringLiteral("Something went wrong. Please try again.");
    }
}

} // namespace

SignInCardModel::SignInCardModel(std::function<void()> onSignedIn, QObject *parent)
    : QObject(parent)
    , m_onSignedIn(std::move(onSignedIn))
{
    auto &notifier = AccountNotifier::instance();
    connect(&notifier, &AccountNotifier::credentialPersistFailed, this, [this] {
        m_credentialWarning = CredentialPersistError::keychainRefusalWarning();
        Q_EMIT changed();
    });
    connect(&notifier, &AccountNotifier::credentialPersistRecovered, this, [this] {
        if (!m_credentialWarning)
            return;
        m_credentialWarning.reset();
        Q_EMIT changed();
    });
}

void SignInCardModel::setEmail(const QString &email)
{
    if (email == m_email)
        return;
    m_email = email;
    Q_EMIT changed();
}

void SignInCardModel::setLoginCode(const QString &code)
{
    if (code == m_loginCode)
        return;
    m_loginCode = code;
    Q_EMIT changed();
}

bool SignInCardModel::emailLooksValid(const QString &email)
{
    const QString trimmed = TextTrim::whitespaceAndNewlines(email);
    const qsizetype at = trimmed.indexOf(u'@');
    if (at <= 0)
        return false;
    const QString domain = trimmed.mid(at + 1);
    return domain.contains(u'.') && !domain.startsWith(u'.') && !domain.endsWith(u'.');
}

bool SignInCardModel::canLogIn() const
{
    return !m_isBusy && !TextTrim::spacesAndTabs(m_loginCode).isEmpty();
}

QString SignInCardModel::sendButtonTitle() const
{
    return m_isBusy ? QStringLiteral("Sending\u2026") : QStringLiteral("Email me a code");
}

QString SignInCardModel::logInButtonTitle() const
{
    return m_isBusy ? QStringLiteral("Logging in\u2026") : QStringLiteral("Log in");
}

QString SignInCardModel::resendButtonTitle() const
{
    return m_isBusy ? QStringLiteral("Sending\u2026") : QStringLiteral("Resend code");
}

QString SignInCardModel::codeInstruction() const
{
    return QStringLiteral("Enter the 6-digit code we emailed to ") + TextTrim::whitespaceAndNewlines(m_email)
        + u'.';
}

void SignInCardModel::setBusy(bool busy)
{
    m_isBusy = busy;
}

void SignInCardModel::setError(std::optional<QString> text)
{
    m_errorText = std::move(text);
}

void SignInCardModel::sendLoginCode()
{
    if (!emailLooksValid()) {
        setError(QStringLiteral("Enter a valid email address."));
        Q_EMIT changed();
        return;
    }
    if (m_isBusy)
        return;
    setBusy(true);
    setError(std::nullopt);
    Q_EMIT changed();
    runSend(QPointer<SignInCardModel>(this), TextTrim::whitespaceAndNewlines(m_email));
}

void SignInCardModel::logIn()
{
    const QString code = TextTrim::spacesAndTabs(m_loginCode);
    if (code.isEmpty() || m_isBusy)
        return;
    setBusy(true);
    setError(std::nullopt);
    Q_EMIT changed();
    runLogIn(QPointer<SignInCardModel>(this), TextTrim::whitespaceAndNewlines(m_email), code, m_onSignedIn);
}

void SignInCardModel::useDifferentEmail()
{
    if (m_isBusy)
        return;
    m_loginPhase = LoginPhase::enterEmail;
    m_loginCode.clear();
    setError(std::nullopt);
    Q_EMIT changed();
}

void SignInCardModel::finishSend(const std::optional<QString> &error)
{
    if (error)
        setError(error);
    else
        m_loginPhase = LoginPhase::enterCode;
    setBusy(false);
    Q_EMIT changed();
}

void SignInCardModel::finishLogIn(const std::optional<QString> &error)
{
    setError(error);
    setBusy(false);
    Q_EMIT changed();
}

QCoro::Task<void> SignInCardModel::runSend(QPointer<SignInCardModel> card, QString email)
{
    std::optional<QString> error;
    try {
        co_await Account::provider().sendLoginCode(email);
    } catch (...) {
        error = errorDescription(std::current_exception());
    }
    if (card)
        card->finishSend(error);
}

QCoro::Task<void> SignInCardModel::runLogIn(QPointer<SignInCardModel> card, QString email, QString code,
                                            std::function<void()> onSignedIn)
{
    std::optional<QString> error;
    try {
        co_await Account::provider().logIn(email, code);
    } catch (...) {
        error = errorDescription(std::current_exception());
    }
    if (!error) {
        if (card)
            card->setError(std::nullopt);
        // The sign-in took effect whether or not the card is still shown.
        if (onSignedIn)
            onSignedIn();
    }
    if (card)
        card->finishLogIn(error);
}
