#pragma once

#include "PillCenterContent.h"

#include <QWidget>

class AdvisoryManager;
class AppModel;
class AudioCaptureManager;
class ClickThroughIndicator;
class QLabel;
class RollingTranscriptLine;
class StatusBadge;
class TranscriptionManager;

// The collapsed overlay: a 420 × 64 capsule with the session badge, the
// click-through indicator, the most useful line of the moment (the answer's
// headline, else the last thing said, else the app's name) and the keycap of
// "What should I say?". A click on the line expands the overlay; dragging
// anywhere moves the window.
class OverlayPillView : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize pillSize{420, 64};

    OverlayPillView(AppModel &model, AudioCaptureManager &audio, TranscriptionManager &transcription,
                    AdvisoryManager &advisory, QWidget *parent = nullptr);

    PillCenterContent center() const { return m_center; }
    QSize sizeHint() const override;
    // The centre's text as drawn (cut to fit).
    QString shownCenterText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void refreshCenter();
    void placeCenterText();
    bool isOnCenter(const QPoint &point) const;
    // The key of "What should I say?", as the layout types it now.
    void refreshKeys();

    AppModel &m_model;
    TranscriptionManager &m_transcription;
    StatusBadge *m_badge;
    ClickThroughIndicator *m_clickThrough;
    QWidget *m_centerArea;
    QLabel *m_headline;
    RollingTranscriptLine *m_rolling;
    QLabel *m_appName;
    QLabel *m_keycap;
    PillCenterContent m_center;
    QPoint m_pressPosition;
    bool m_pressed = false;
    bool m_dragging = false;
};
