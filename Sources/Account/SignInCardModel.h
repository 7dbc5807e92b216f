#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

// The state and actions of the sign-in card, without widgets: the e-mail step,
// then the six-digit code step. All account work goes through
// Account::provider(). Requests outlive the card: a reply that arrives after
// the card is gone changes nothing of it, but a completed sign-in still runs
// the host's callback. Main thread only.
class SignInCardModel : public QObject
{
    Q_OBJECT

public:
    enum class LoginPhase { enterEmail, enterCode };

    explicit SignInCardModel(std::function<void()> onSignedIn = {}, QObject *parent = nullptr);

    const QString &email() const { return m_email; }
    void setEmail(const QString &email);
    const QString &loginCode() const { return m_loginCode; }
    void setLoginCode(const QString &code);

    LoginPhase loginPhase() const { return m_loginPhase; }
    bool isBusy() const { return m_isBusy; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    const std::optional<QString> &credentialWarning() const { return m_credentialWarning; }

    // Whether the trimmed address has something before its first "@" and a
    // domain after it that holds a full stop, neither first nor last.
    static bool emailLooksValid(const QString &email);
    bool emailLooksValid() const { return emailLooksValid(m_email); }

    bool canSendCode() const { return !m_isBusy && emailLooksValid(); }
    bool canLogIn() const;
    bool canUseDifferentEmail() const { return !m_isBusy; }

    QString sendButtonTitle() const;   // "Email me a code" / "Sending…"
    QString logInButtonTitle() const;  // "Log in" / "Logging in…"
    QString resendButtonTitle() const; // "Resend code" / "Sending…"
    // "Enter the 6-digit code we emailed to <address>."
    QString codeInstruction() const;

    // The "Email me a code" and "Resend code" buttons, and Return in the address field.
    void sendLoginCode();
    // The "Log in" button and Return in the code field.
    void logIn();
    // "Use a different email": back to the address step, keeping the address.
    void useDifferentEmail();

Q_SIGNALS:
    void changed();

private:
    void setBusy(bool busy);
    void setError(std::optional<QString> text);
    void finishSend(const std::optional<QString> &error);
    void finishLogIn(const std::optional<QString> &error);
    // The requests take their data by value and reach the card only through
    // the guarded pointer, so they may finish after it is gone.
    static QCoro::Task<void> runSend(QPointer<SignInCardModel> card, QString email);
    static QCoro::Task<void> runLogIn(QPointer<SignInCardModel> card, QString email, QString code,
                                      std::function<void()> onSignedIn);

    QString m_email;
    QString m_loginCode;
    LoginPhase m_loginPhase = LoginPhase::enterEmail;
    bool m_isBusy = false;
    std::optional<QString> m_errorText;
    std::optional<QString> m_credentialWarning;
    std::function<void()> m_onSignedIn;
};
