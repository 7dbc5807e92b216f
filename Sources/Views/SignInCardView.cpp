#include "SignInCardView.h"

#include "Theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString rgba(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

QLabel *label(const QString &text, int pointSize, const QColor &color, QFont::Weight weight = QFont::Normal)
{
    auto *result = new QLabel(text);
    // Labels show what the service said and what the user typed: never markup.
    result->setTextFormat(Qt::PlainText);
    QFont font = result->font();
    font.setPointSize(pointSize);
    font.setWeight(weight);
    result->setFont(font);
    result->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(color)));
    result->setWordWrap(true);
    return result;
}

QPushButton *textButton(const QString &objectName, int pointSize, const QColor &color, QFont::Weight weight)
{
    auto *button = new QPushButton;
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPointSize(pointSize);
    font.setWeight(weight);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 0; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(rgba(color), rgba(Theme::dark().secondaryText)));
    return button;
}

} // namespace

SignInCardView::SignInCardView(std::function<void()> onSignedIn, QWidget *parent)
    : QFrame(parent)
    , m_model(new SignInCardModel(std::move(onSignedIn), this))
{
    build();
    connect(m_model, &SignInCardModel::changed, this, &SignInCardView::sync);
    sync();
}

void SignInCardView::build()
{
    const Theme::Palette &palette = Theme::dark();
    setObjectName(QStringLiteral("signInCard"));
    setAttribute(Qt::WA_StyledBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    const QString field = QStringLiteral("QLineEdit { color: white; background: %1; border: none; border-radius: 8px;"
                                         " padding: 8px 10px; }")
                              .arg(rgba(palette.surfaceStrong));
    // Disabled, a button turns grey rather than fading its text into the
    // blue: it must still say what it will do once the input is complete.
    const QString primaryButton = QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                                 " border-radius: 8px; padding: 8px 12px; }"
                                                 "QPushButton:disabled { color: rgba(255,255,255,0.75);"
                                                 " background: rgba(255,255,255,0.12); }")
                                      .arg(rgba(palette.accent));
    setStyleSheet(QStringLiteral("#signInCard { background: %1; border-radius: 10px; }").arg(rgba(palette.surface)));

    auto *card = new QVBoxLayout(this);
    card->setContentsMargins(14, 14, 14, 14);
    // Never squeezed below what its texts need: an error line must not clip the code field.
    card->setSizeConstraint(QLayout::SetMinimumSize);
    card->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    const QIcon personIcon = QIcon::fromTheme(QStringLiteral("avatar-default-symbolic"),
                                              QIcon::fromTheme(QStringLiteral("avatar-default")));
    if (!personIcon.isNull()) {
        auto *icon = new QLabel;
        icon->setPixmap(personIcon.pixmap(12, 12));
        header->addWidget(icon);
    }
    // A one-line caption: wrapping would let the stretch beside it squeeze it onto two lines.
    QLabel *caption = label(QStringLiteral("SIGN IN TO KELVRIN"), 10, palette.secondaryText, QFont::Bold);
    caption->setWordWrap(false);
    header->addWidget(caption);
    header->addStretch();
    card->addLayout(header);

    card->addWidget(label(QStringLiteral("Log in to Kelvrin to generate live coaching."), 15, palette.primaryText,
                          QFont::DemiBold));

    // The address step.
    m_emailStep = new QWidget;
    auto *emailStep = new QVBoxLayout(m_emailStep);
    emailStep->setContentsMargins(0, 0, 0, 0);
    emailStep->setSpacing(10);
    auto *emailRow = new QHBoxLayout;
    emailRow->setSpacing(8);
    m_emailField = new QLineEdit;
    m_emailField->setObjectName(QStringLiteral("emailField"));
    m_emailField->setPlaceholderText(QStringLiteral("you@company.com"));
    m_emailField->setAccessibleName(QStringLiteral("Email address"));
    m_emailField->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_emailField->setStyleSheet(field);
    QFont fieldFont = m_emailField->font();
    fieldFont.setPointSize(13);
    m_emailField->setFont(fieldFont);
    m_sendButton = new QPushButton;
    m_sendButton->setObjectName(QStringLiteral("sendButton"));
    m_sendButton->setStyleSheet(primaryButton);
    emailRow->addWidget(m_emailField, 1);
    emailRow->addWidget(m_sendButton);
    emailStep->addLayout(emailRow);
    auto *hint = label(QStringLiteral("Sign in with the email address of your Kelvrin account."), 11,
                       palette.secondaryText);
    hint->setObjectName(QStringLiteral("hintLabel"));
    emailStep->addWidget(hint);
    card->addWidget(m_emailStep);

    // The code step.
    m_codeStep = new QWidget;
    auto *codeStep = new QVBoxLayout(m_codeStep);
    codeStep->setContentsMargins(0, 0, 0, 0);
    codeStep->setSpacing(10);
    m_instruction = label(QString(), 11, palette.secondaryText);
    m_instruction->setObjectName(QStringLiteral("instructionLabel"));
    codeStep->addWidget(m_instruction);
    auto *codeRow = new QHBoxLayout;
    codeRow->setSpacing(8);
    m_codeField = new QLineEdit;
    m_codeField->setObjectName(QStringLiteral("codeField"));
    m_codeField->setPlaceholderText(QStringLiteral("123456"));
    m_codeField->setAccessibleName(QStringLiteral("Sign-in code"));
    m_codeField->setInputMethodHints(Qt::ImhDigitsOnly);
    m_codeField->setStyleSheet(field);
    QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    codeFont.setPointSize(13);
    m_codeField->setFont(codeFont);
    m_logInButton = new QPushButton;
    m_logInButton->setObjectName(QStringLiteral("logInButton"));
    m_logInButton->setStyleSheet(primaryButton);
    codeRow->addWidget(m_codeField, 1);
    codeRow->addWidget(m_logInButton);
    codeStep->addLayout(codeRow);
    auto *links = new QHBoxLayout;
    links->setSpacing(12);
    m_differentEmailButton = textButton(QStringLiteral("differentEmailButton"), 11, palette.secondaryText, QFont::Normal);
    m_differentEmailButton->setText(QStringLiteral("Use a different email"));
    m_resendButton = textButton(QStringLiteral("resendButton"), 11, palette.accent, QFont::DemiBold);
    links->addWidget(m_differentEmailButton);
    links->addWidget(m_resendButton);
    links->addStretch();
    codeStep->addLayout(links);
    card->addWidget(m_codeStep);

    // The keyring warning and the error.
    m_warningRow = new QWidget;
    m_warningRow->setObjectName(QStringLiteral("warningRow"));
    auto *warning = new QHBoxLayout(m_warningRow);
    warning->setContentsMargins(0, 0, 0, 0);
    warning->setSpacing(6);
    auto *warningIcon = label(QStringLiteral("\u26A0"), 11, QColor(255, 149, 0));
    warningIcon->setWordWrap(false);
    warning->addWidget(warningIcon, 0, Qt::AlignTop);
    m_warningLabel = label(QString(), 11, QColor(255, 149, 0));
    m_warningLabel->setObjectName(QStringLiteral("warningLabel"));
    warning->addWidget(m_warningLabel, 1);
    card->addWidget(m_warningRow);

    m_errorLabel = label(QString(), 11, QColor(255, 69, 58));
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    card->addWidget(m_errorLabel);

    connect(m_emailField, &QLineEdit::textEdited, m_model, &SignInCardModel::setEmail);
    connect(m_codeField, &QLineEdit::textEdited, m_model, &SignInCardModel::setLoginCode);
    // Return runs the action even when its button is disabled, so an invalid
    // address is explained rather than silently ignored.
    connect(m_emailField, &QLineEdit::returnPressed, m_model, &SignInCardModel::sendLoginCode);
    connect(m_codeField, &QLineEdit::returnPressed, m_model, &SignInCardModel::logIn);
    connect(m_sendButton, &QPushButton::clicked, m_model, &SignInCardModel::sendLoginCode);
    connect(m_resendButton, &QPushButton::clicked, m_model, &SignInCardModel::sendLoginCode);
    connect(m_logInButton, &QPushButton::clicked, m_model, &SignInCardModel::logIn);
    connect(m_differentEmailButton, &QPushButton::clicked, m_model, &SignInCardModel::useDifferentEmail);
}

void SignInCardView::sync()
{
    const SignInCardModel &model = *m_model;
    const bool busy = model.isBusy();
    const bool codeStep = model.loginPhase() == SignInCardModel::LoginPhase::enterCode;
    // Disabling or hiding the focused field hands the focus to the host's next
    // widget, where a typed code would land: note it before that happens.
    const bool hadFocus = holdsFocus();
    const bool stepChanged = codeStep != m_showedCodeStep;
    m_showedCodeStep = codeStep;

    m_emailStep->setVisible(!codeStep);
    m_codeStep->setVisible(codeStep);

    if (m_emailField->text() != model.email())
        m_emailField->setText(model.email());
    m_emailField->setEnabled(!busy);
    m_sendButton->setText(model.sendButtonTitle());
    m_sendButton->setEnabled(model.canSendCode());

    m_instruction->setText(model.codeInstruction());
    if (m_codeField->text() != model.loginCode())
        m_codeField->setText(model.loginCode());
    m_codeField->setEnabled(!busy);
    m_logInButton->setText(model.logInButtonTitle());
    m_logInButton->setEnabled(model.canLogIn());
    m_differentEmailButton->setEnabled(model.canUseDifferentEmail());
    m_resendButton->setText(model.resendButtonTitle());
    m_resendButton->setEnabled(!busy);

    m_warningRow->setVisible(model.credentialWarning().has_value());
    m_warningLabel->setText(model.credentialWarning().value_or(QString()));
    m_errorLabel->setVisible(model.errorText().has_value());
    m_errorLabel->setText(model.errorText().value_or(QString()));

    if (!hadFocus)
        return;
    QLineEdit *field = codeStep ? m_codeField : m_emailField;
    if (busy) {
        // Parked on the card itself while the request runs; a click elsewhere
        // meanwhile takes it for good.
        setFocus(Qt::OtherFocusReason);
    } else if (stepChanged || !holdsFocus() || window()->focusWidget() == this) {
        field->setFocus(Qt::OtherFocusReason);
    }
}

bool SignInCardView::holdsFocus() const
{
    const QWidget *focus = window()->focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}
