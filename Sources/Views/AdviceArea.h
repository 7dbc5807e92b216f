#pragma once

#include <QWidget>

#include <memory>

class AdviceCardView;
class AdvisoryManager;
class AppModel;
class EmptyStateHint;
class MarkdownView;
class OverlaySettings;
class OverlayViewModel;
class QLabel;
class QPushButton;
class SignInCardView;
class StreamingCursor;
class ThinkingIndicator;
class ViewClock;

// The advice column of the expanded panel: the sign-in card while nobody is
// signed in; otherwise the answer as a Markdown document, or the thinking
// indicator, one card or the empty-state hint. It follows every input it
// reads and rebuilds nothing that did not change.
class AdviceArea : public QWidget
{
    Q_OBJECT

public:
    AdviceArea(OverlayViewModel &view, AdvisoryManager &advisory, QWidget *parent = nullptr);
    ~AdviceArea() override;

    AdviceCardView *card() const { return m_card; }
    MarkdownView *document() const { return m_document; }
    EmptyStateHint *emptyHint() const { return m_emptyHint; }

    // Whether the sign-in card shows (nobody is signed in).
    bool showsSignIn() const;

private:
    void refresh();
    void refreshAccount();

    OverlayViewModel &m_view;
    AppModel &m_model;
    OverlaySettings &m_settings;
    AdvisoryManager &m_advisory;
    QWidget *m_content;
    QWidget *m_documentRow;
    MarkdownView *m_document;
    StreamingCursor *m_documentCursor;
    ThinkingIndicator *m_thinking;
    AdviceCardView *m_card;
    QLabel *m_cutNote;
    EmptyStateHint *m_emptyHint;
    SignInCardView *m_signIn = nullptr;
};
