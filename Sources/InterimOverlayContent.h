#pragma once

#include <QWidget>

class AppModel;
class QLabel;
class QPlainTextEdit;
class QStackedLayout;
class SignInCardView;
class TranscriptionManager;

// The overlay's content until the full overlay views take its place: the
// sign-in card while nobody is signed in, otherwise the advice text, the
// status line and the most recent transcript lines. All text is plain.
class InterimOverlayContent : public QWidget
{
    Q_OBJECT

public:
    static constexpr int recentLineCount = 8;

    InterimOverlayContent(AppModel &model, TranscriptionManager &transcription, QWidget *parent = nullptr);

    bool showsSignIn() const;
    QString adviceText() const;
    QString recentLinesText() const;

private:
    void syncAccount();
    void syncAdvice();
    void syncLines();
    void syncStatus();

    AppModel &m_model;
    TranscriptionManager &m_transcription;
    QStackedLayout *m_stack;
    SignInCardView *m_signIn;
    QWidget *m_live;
    QLabel *m_advice;
    QLabel *m_status;
    QPlainTextEdit *m_lines;
};
