#pragma once

#include "AdvisoryRender.h"
#include "HeadlineSlot.h"

#include <QFrame>

#include <optional>

class FittedLabel;
class MarkdownView;
class QLabel;
class QPushButton;
class QVBoxLayout;
class StreamingCursor;
class WrappingLabel;

// One advice card: its title ("SAY THIS", "QUESTION DETECTED", "SCREEN
// INSIGHT"), the headline (for a detected question, its guidance with its
// emphasis), up to three bullets and the detail behind "More detail", which
// renders only while open and starts closed each time the card comes back
// on screen.
class AdviceCardView : public QFrame
{
    Q_OBJECT

public:
    struct Content
    {
        HeadlineSlot slot;
        std::optional<AdvisoryRender> render;
        double headlineSize = 20;
        int bulletSize = 15;
        QColor accent;
        bool isStreaming = false;
    };

    explicit AdviceCardView(QWidget *parent = nullptr);

    // The headline shows at most this many lines; a longer one ends its last
    // line with an ellipsis (its accessible name keeps the whole text).
    static constexpr int headlineLines = 3;

    void setContent(const Content &content);
    bool isDetailOpen() const { return m_detailOpen; }
    void setDetailOpen(bool open);
    // The detail view while "More detail" is open.
    MarkdownView *detailView() const { return m_detail; }
    // The bullets' texts as shown, in order.
    const QList<WrappingLabel *> &bulletLabels() const { return m_bulletLabels; }

Q_SIGNALS:
    // The dismiss button of a question or insight card.
    void dismissRequested(HeadlineSlot::Kind kind);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void applyDetail();
    void applyGuidance();
    void updateBullets(const QStringList &bullets, int size);
    void updateStyle();

    Content m_content;
    bool m_hasContent = false;
    bool m_detailOpen = false;
    QLabel *m_title;
    QPushButton *m_dismiss;
    FittedLabel *m_headline;
    QWidget *m_bullets;
    QVBoxLayout *m_bulletRows;
    QList<WrappingLabel *> m_bulletLabels;
    int m_bulletSize = 0;
    QPushButton *m_moreDetail;
    QWidget *m_detailRow;
    MarkdownView *m_detail = nullptr;
    // The question card's guidance, in place of the headline.
    MarkdownView *m_guidance = nullptr;
    double m_guidanceSize = 0;
    StreamingCursor *m_cursor;
};
