#pragma once

#include "AdvisoryNotice.h"

#include <QFrame>

class QPushButton;
class SymbolLabel;
class WrappingLabel;

// A notice of the app's own where the advice shows (a missing context, an
// import's outcome, a failure): its words as plain text, wrapped, behind a
// symbol of its kind, and a button that dismisses it. It is not advice: it
// carries no "SAY THIS" and never passes for an answer.
class AdviceNoticeView : public QFrame
{
    Q_OBJECT

public:
    explicit AdviceNoticeView(QWidget *parent = nullptr);

    void setNotice(const QString &text, AdvisoryNotice kind);
    QString text() const;

Q_SIGNALS:
    void dismissRequested();

private:
    WrappingLabel *m_text;
    SymbolLabel *m_problem;
    SymbolLabel *m_done;
    QPushButton *m_dismiss;
};
