#pragma once

#include <QListView>

class TranscriptWindowModel;
class TranscriptionManager;
class ViewTransition;

// The last 100 transcript lines, one row each, following new lines while the
// reader is within 60 points of the end; scrolled further up, it stays put.
class LiveTranscriptView : public QListView
{
    Q_OBJECT

public:
    explicit LiveTranscriptView(TranscriptionManager &manager, QWidget *parent = nullptr);

    TranscriptWindowModel &windowModel() const { return *m_model; }
    bool isPinnedToBottom() const { return m_pinned; }
    // The eased scroll that follows new lines.
    ViewTransition *followScroll() const { return m_follow; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void geometryChanged();
    void transcriptChanged();

    TranscriptionManager &m_manager;
    TranscriptWindowModel *m_model;
    ViewTransition *m_follow;
    bool m_pinned = true;
    bool m_following = false;
};
