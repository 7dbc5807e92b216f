#include "InterimOverlayContent.h"

#include "Account.h"
#include "AccountNotifier.h"
#include "AppModel.h"
#include "SignInCardView.h"
#include "Theme.h"
#include "TranscriptionManager.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QVBoxLayout>

InterimOverlayContent::InterimOverlayContent(AppModel &model, TranscriptionManager &transcription, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_transcription(transcription)
    , m_stack(new QStackedLayout(this))
    // The overlay announces a completed sign-in; the shell resumes transcription on it.
    , m_signIn(new SignInCardView([] { AccountNotifier::instance().postDidSignIn(); }, this))
    , m_live(new QWidget(this))
    , m_advice(new QLabel(m_live))
    , m_status(new QLabel(m_live))
    , m_lines(new QPlainTextEdit(m_live))
{
    const Theme::Palette &palette = Theme::dark();
    auto *layout = new QVBoxLayout(m_live);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);

    m_advice->setTextFormat(Qt::PlainText);
    m_advice->setWordWrap(true);
    m_advice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_advice->setAccessibleDescription(QStringLiteral("advice"));
    m_advice->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(palette.primaryText.name()));

    m_status->setTextFormat(Qt::PlainText);
    m_status->setAccessibleDescription(QStringLiteral("status"));
    m_status->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(palette.secondaryText.name()));

    m_lines->setReadOnly(true);
    m_lines->setFrameShape(QFrame::NoFrame);
    m_lines->setFocusPolicy(Qt::ClickFocus);
    m_lines->setAccessibleName(QStringLiteral("Recent lines"));
    m_lines->setAccessibleDescription(QStringLiteral("recent-lines"));
    m_lines->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; font-size: 12px; }")
                               .arg(palette.surface.name(), palette.bodyText.name()));

    layout->addWidget(m_advice);
    layout->addWidget(m_status);
    layout->addWidget(m_lines, 1);

    m_stack->addWidget(m_signIn);
    m_stack->addWidget(m_live);

    connect(&AccountNotifier::instance(), &AccountNotifier::accountChanged, this, &InterimOverlayContent::syncAccount);
    connect(&AccountNotifier::instance(), &AccountNotifier::didSignIn, this, &InterimOverlayContent::syncAccount);
    connect(&AccountNotifier::instance(), &AccountNotifier::didSignOut, this, &InterimOverlayContent::syncAccount);
    connect(&model, &AppModel::advisoryTextChanged, this, &InterimOverlayContent::syncAdvice);
    connect(&model, &AppModel::realtimeAdvisoryTextChanged, this, &InterimOverlayContent::syncAdvice);
    connect(&transcription, &TranscriptionManager::transcriptVersionChanged, this, &InterimOverlayContent::syncLines);
    connect(&transcription, &TranscriptionManager::isTranscribingChanged, this, &InterimOverlayContent::syncStatus);
    connect(&transcription, &TranscriptionManager::lastErrorChanged, this, &InterimOverlayContent::syncStatus);

    syncAccount();
    syncAdvice();
    syncLines();
    syncStatus();
}

bool InterimOverlayContent::showsSignIn() const
{
    return m_stack->currentWidget() == m_signIn;
}

QString InterimOverlayContent::adviceText() const
{
    return m_advice->text();
}

QString InterimOverlayContent::recentLinesText() const
{
    return m_lines->toPlainText();
}

void InterimOverlayContent::syncAccount()
{
    const bool signedIn = Account::currentPrincipalId().has_value();
    m_stack->setCurrentWidget(signedIn ? m_live : m_signIn);
}

void InterimOverlayContent::syncAdvice()
{
    QString text = m_model.advisoryText();
    if (text.isEmpty())
        text = m_model.realtimeAdvisoryText();
    m_advice->setText(text);
    m_advice->setVisible(!text.isEmpty());
}

void InterimOverlayContent::syncLines()
{
    const QStringList &lines = m_transcription.transcriptLines();
    const qsizetype first = std::max<qsizetype>(0, lines.size() - recentLineCount);
    m_lines->setPlainText(lines.mid(first).join(QLatin1Char('\n')));
}

void InterimOverlayContent::syncStatus()
{
    QString status;
    if (const auto error = m_transcription.lastError())
        status = *error;
    else if (m_transcription.isTranscribing())
        status = QStringLiteral("Listening");
    else
        status = QStringLiteral("Not listening");
    m_status->setText(status);
}
