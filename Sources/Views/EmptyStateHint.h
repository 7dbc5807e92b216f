#pragma once

#include <QWidget>

class QBoxLayout;
class QLabel;

// The hint shown while the advice area has nothing to show: "Press", the
// keycap and "when you want a suggestion" on one centred row, and the
// caption below. Where the row does not fit, its last words move to a line
// of their own, which wraps like the caption: nothing is ever cut.
class EmptyStateHint : public QWidget
{
    Q_OBJECT

public:
    explicit EmptyStateHint(QWidget *parent = nullptr);

    // Whether the last words stand on a line of their own.
    bool isFolded() const { return m_folded; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fold(bool folded);
    // The key of "What should I say?", as the layout types it now.
    void refreshKeys();
    void refold();

    QBoxLayout *m_row;
    QBoxLayout *m_foldedRow;
    QLabel *m_lead;
    QLabel *m_keycap;
    QLabel *m_tail;
    bool m_folded = false;
};
