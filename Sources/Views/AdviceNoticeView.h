#pragma once

#include <QWidget>

class AppModel;
class QFrame;
class QPushButton;
class QScrollArea;
class SymbolLabel;
class WrappingLabel;

// The strip above the answer where a notice of the app's own shows (a missing
// context, an import's outcome, a failure): its words as plain text, wrapped,
// behind a symbol of its kind, and a button that dismisses it. It is not
// advice and never takes the answer's place: the answer below keeps its
// text and scroll position while a notice comes and goes. A long notice (an
// analysis summary) scrolls within the strip rather than pushing the answer
// out of sight. Hidden while there is no notice.
class AdviceNoticeView : public QWidget
{
    Q_OBJECT

public:
    // The most lines the strip grows to before its text scrolls.
    static constexpr int maxVisibleLines = 4;

    explicit AdviceNoticeView(AppModel &model, QWidget *parent = nullptr);

    QString text() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void fitHeight();

    AppModel &m_model;
    QFrame *m_frame;
    QScrollArea *m_scroll;
    WrappingLabel *m_text;
    SymbolLabel *m_problem;
    SymbolLabel *m_done;
    QPushButton *m_dismiss;
};
