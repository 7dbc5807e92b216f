#pragma once

#include "SignInCardModel.h"

#include <QFrame>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The small dark card through which the user signs in: the e-mail address,
// then the six-digit code e-mailed to it. Its hosts (the overlay and the
// settings window) show it while nobody is signed in and pass a callback that
// runs once a sign-in succeeded. All state and actions live in the model.
class SignInCardView : public QFrame
{
    Q_OBJECT

public:
    explicit SignInCardView(std::function<void()> onSignedIn = {}, QWidget *parent = nullptr);

    SignInCardModel &model() { return *m_model; }

private:
    void build();
    void sync();
    bool holdsFocus() const;

    SignInCardModel *m_model;

    QWidget *m_emailStep = nullptr;
    QLineEdit *m_emailField = nullptr;
    QPushButton *m_sendButton = nullptr;

    QWidget *m_codeStep = nullptr;
    QLabel *m_instruction = nullptr;
    QLineEdit *m_codeField = nullptr;
    QPushButton *m_logInButton = nullptr;
    QPushButton *m_differentEmailButton = nullptr;
    QPushButton *m_resendButton = nullptr;

    QWidget *m_warningRow = nullptr;
    QLabel *m_warningLabel = nullptr;
    QLabel *m_errorLabel = nullptr;

    bool m_showedCodeStep = false;
};
