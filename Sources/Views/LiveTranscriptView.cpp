#include "LiveTranscriptView.h"

#include "EmojiPictures.h"
#include "TranscriptLineDelegate.h"
#include "TranscriptWindowModel.h"
#include "TranscriptionManager.h"
#include "ViewTransition.h"

#include <QScrollBar>

LiveTranscriptView::LiveTranscriptView(TranscriptionManager &manager, QWidget *parent)
    : QListView(parent)
    , m_manager(manager)
    , m_model(new TranscriptWindowModel(manager, this))
    , m_follow(new ViewTransition(this, std::chrono::milliseconds(150), QEasingCurve::OutQuad, 0))
{
    setObjectName(QStringLiteral("liveTranscript"));
    setAccessibleName(QStringLiteral("Transcript"));
    setModel(m_model);
    setItemDelegate(new TranscriptLineDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(true);
    setSpacing(0);
    setViewportMargins(0, 4, 0, 4);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
    // Emoji pictures a paint left for later are drawn once they are made.
    connect(&EmojiPictures::instance(), &EmojiPictures::picturesReady, viewport(), qOverload<>(&QWidget::update));

    connect(m_follow, &ViewTransition::valueChanged, this, [this](qreal offset) {
        m_following = true;
        verticalScrollBar()->setValue(qRound(offset));
        m_following = false;
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &LiveTranscriptView::geometryChanged);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &LiveTranscriptView::geometryChanged);
    // Rows keep their numbers while their lines shift, so their heights change with them.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { scheduleDelayedItemsLayout(); });
    connect(m_model, &TranscriptWindowModel::transcriptChanged, this, &LiveTranscriptView::transcriptChanged);
}

void LiveTranscriptView::geometryChanged()
{
    // The view's own easing towards the end is not the reader scrolling away.
    if (m_following)
        return;
    const QScrollBar *bar = verticalScrollBar();
    // The reader took the scroll bar mid-way: their position holds.
    if (m_follow->isRunning() && bar->value() != qRound(m_follow->value()))
        m_follow->jumpTo(bar->value());
    const qreal container = viewport()->height();
    m_pinned = TranscriptWindowModel::reachesEnd(bar->value(), container, bar->maximum() + container);
}

void LiveTranscriptView::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    // Lines that came while it was hidden: a pinned view opens at the end.
    const auto bottom = TranscriptWindowModel::bottomRow(m_manager.transcriptLines().size());
    if (m_pinned && bottom) {
        m_following = true;
        scrollTo(m_model->index(*bottom), QAbstractItemView::PositionAtBottom);
        m_follow->jumpTo(verticalScrollBar()->value());
        m_following = false;
    }
}

void LiveTranscriptView::transcriptChanged()
{
    const auto bottom = TranscriptWindowModel::bottomRow(m_manager.transcriptLines().size());
    // A hidden view lays nothing out to follow a line (a long one costs its
    // row's layout); it goes to the end when it shows.
    if (!m_pinned || !bottom || !isVisible())
        return;
    // Eases from where the reader sees the rows now to the new end.
    QScrollBar *bar = verticalScrollBar();
    const int from = bar->value();
    m_following = true;
    scrollTo(m_model->index(*bottom), QAbstractItemView::PositionAtBottom);
    const int to = bar->value();
    bar->setValue(from);
    m_following = false;
    if (!m_follow->isRunning())
        m_follow->jumpTo(from);
    m_follow->setTarget(to);
}
