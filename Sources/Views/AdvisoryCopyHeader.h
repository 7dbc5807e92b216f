#pragma once

#include <QWidget>

class OverlayViewModel;
class QLabel;
class QPushButton;
class ViewTransition;

// The row above the advice, shown while there is advice: the COPY button and
// its "Copied!" toast.
class AdvisoryCopyHeader : public QWidget
{
    Q_OBJECT

public:
    explicit AdvisoryCopyHeader(OverlayViewModel &view, QWidget *parent = nullptr);

    // The toast's opacity, easing in and out.
    ViewTransition *toastOpacity() const { return m_toastOpacity; }

private:
    void refresh();

    OverlayViewModel &m_view;
    QLabel *m_toast;
    QPushButton *m_copy;
    ViewTransition *m_toastOpacity;
};
