#include "AdviceArea.h"

#include "Account.h"
#include "AccountNotifier.h"
#include "AdviceAreaChoice.h"
#include "AdviceCardView.h"
#include "AdvisoryManager.h"
#include "AnswerCap.h"
#include "AppModel.h"
#include "EmptyStateHint.h"
#include "MarkdownView.h"
#include "OverlayKeycaps.h"
#include "OverlaySettings.h"
#include "OverlayStyle.h"
#include "OverlayTexts.h"
#include "OverlayViewModel.h"
#include "PlatformColors.h"
#include "SignInCardView.h"
#include "StatusStripModel.h"
#include "StreamingCursor.h"
#include "ThinkingIndicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

AdviceArea::AdviceArea(OverlayViewModel &view, AdvisoryManager &advisory, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
    , m_model(view.model())
    , m_settings(view.settings())
    , m_advisory(advisory)
{
    setObjectName(QStringLiteral("adviceArea"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_content = new QWidget(this);
    auto *stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);

    m_documentRow = new QWidget(m_content);
    auto *documentRow = new QHBoxLayout(m_documentRow);
    documentRow->setContentsMargins(0, 0, 0, 0);
    documentRow->setSpacing(0);
    m_document = new MarkdownView(MarkdownStyle::document(), m_documentRow);
    m_document->setObjectName(QStringLiteral("adviceDocument"));
    m_document->setAccessibleName(QStringLiteral("Advice"));
    documentRow->addWidget(m_document, 1);
    m_documentCursor = new StreamingCursor(m_documentRow);
    documentRow->addWidget(m_documentCursor, 0, Qt::AlignTop);
    stack->addWidget(m_documentRow);

    m_thinking = new ThinkingIndicator(ViewClock::system(), m_content);
    stack->addWidget(m_thinking);
    m_card = new AdviceCardView(m_content);
    connect(m_card, &AdviceCardView::dismissRequested, this, [this](HeadlineSlot::Kind kind) {
        if (kind == HeadlineSlot::Kind::questionDetected)
            m_model.setIsShowingCoaching(false);
        else if (kind == HeadlineSlot::Kind::screenInsight)
            m_model.setRealtimeAdvisoryText(QString());
    });
    stack->addWidget(m_card);
    // Under the answer, apart from its Markdown: whatever the cut left open
    // (a comment, a script, a code fence), the note shows, as plain text.
    m_cutNote = OverlayStyle::plainLabel(AnswerCap::noteText(), 12, OverlayStyle::white(0.5), QFont::Normal, m_content);
    m_cutNote->setObjectName(QStringLiteral("answerCutNote"));
    QFont noteFont = m_cutNote->font();
    noteFont.setItalic(true);
    m_cutNote->setFont(noteFont);
    stack->addWidget(m_cutNote);
    m_emptyHint = new EmptyStateHint(m_content);
    stack->addWidget(m_emptyHint);
    stack->addStretch();
    outer->addWidget(m_content);

    for (auto signal : {&AppModel::advisoryTextChanged, &AppModel::lastAdvisoryModeChanged,
                        &AppModel::advisoryGenerationIDChanged, &AppModel::currentPresetChanged,
                        &AppModel::isShowingCoachingChanged, &AppModel::coachingGuidanceChanged,
                        &AppModel::realtimeAdvisoryTextChanged, &AppModel::isStreamingTokensChanged})
        connect(&m_model, signal, this, &AdviceArea::refresh);
    connect(&m_advisory, &AdvisoryManager::isGeneratingChanged, this, &AdviceArea::refresh);
    connect(&m_view, &OverlayViewModel::settledHeadlineChanged, this, &AdviceArea::refresh);
    connect(&m_settings, &OverlaySettings::answerFontSizeChanged, this, &AdviceArea::refresh);
    connect(&AccountNotifier::instance(), &AccountNotifier::accountChanged, this, &AdviceArea::refreshAccount);
    connect(&AccountNotifier::instance(), &AccountNotifier::didSignIn, this, &AdviceArea::refreshAccount);
    connect(&AccountNotifier::instance(), &AccountNotifier::didSignOut, this, &AdviceArea::refreshAccount);
    refreshAccount();
    refresh();
}

AdviceArea::~AdviceArea() = default;

bool AdviceArea::showsSignIn() const
{
    return !Account::currentPrincipalId().has_value();
}

void AdviceArea::refreshAccount()
{
    const bool signIn = showsSignIn();
    if (signIn && !m_signIn) {
        m_signIn = new SignInCardView([] { AccountNotifier::instance().postDidSignIn(); }, this);
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_signIn);
    } else if (!signIn && m_signIn) {
        m_signIn->deleteLater();
        m_signIn = nullptr;
    }
    m_content->setVisible(!signIn);
}

void AdviceArea::refresh()
{
    const CoachingPreset preset = m_model.currentPreset();
    AdviceAreaChoice::Inputs inputs;
    inputs.advisoryText = m_model.advisoryText();
    inputs.lastAdvisoryMode = m_model.lastAdvisoryMode();
    inputs.settledHeadline = m_view.currentSettledHeadline();
    inputs.isInterviewPreset = StatusStripModel::isInterview(preset);
    inputs.isShowingCoaching = m_model.isShowingCoaching();
    inputs.coachingGuidance = m_model.coachingGuidance();
    inputs.realtimeAdvisoryText = m_model.realtimeAdvisoryText();
    inputs.isGenerating = m_advisory.isGenerating();
    const AdviceAreaChoice choice = AdviceAreaChoice::evaluate(inputs);
    const bool streaming = m_model.isStreamingTokens();

    m_documentRow->setVisible(choice.isDocument);
    // While tokens stream, the document renders at most once a frame; the
    // stream's end renders the final text at once.
    if (choice.isDocument && streaming)
        m_document->streamMarkdown(choice.documentText);
    else if (choice.isDocument)
        m_document->setMarkdown(choice.documentText);
    m_documentCursor->setVisible(choice.isDocument && streaming);

    m_thinking->setVisible(choice.showsThinking);
    m_card->setVisible(choice.card.has_value());
    if (choice.card) {
        AdviceCardView::Content content;
        content.slot = *choice.card;
        content.render = choice.render;
        content.headlineSize = AdviceAreaChoice::headlineSize(m_settings.answerFontSize());
        content.bulletSize = AdviceAreaChoice::bulletSize(m_settings.answerFontSize());
        content.accent = PlatformColors::accent(preset.accentToken);
        content.isStreaming = streaming;
        m_card->setContent(content);
    }
    m_cutNote->setVisible(choice.isCut);
    m_emptyHint->setVisible(choice.showsEmptyHint);
}
