#include "LiveTranscriptView.h"

#include "TranscriptLineDelegate.h"
#include "TranscriptWindowModel.h"
#include "TranscriptionManager.h"

#include <QScrollBar>

LiveTranscriptView::LiveTranscriptView(TranscriptionManager &manager, QWidget *parent)
    : QListView(parent)
    , m_manager(manager)
    , m_model(new TranscriptWindowModel(manager, this))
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

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &LiveTranscriptView::geometryChanged);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &LiveTranscriptView::geometryChanged);
    // Rows keep their numbers while their lines shift, so their heights change with them.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { scheduleDelayedItemsLayout(); });
    connect(m_model, &TranscriptWindowModel::transcriptChanged, this, &LiveTranscriptView::transcriptChanged);
}

void LiveTranscriptView::geometryChanged()
{
    const QScrollBar *bar = verticalScrollBar();
    const qreal container = viewport()->height();
    m_pinned = TranscriptWindowModel::reachesEnd(bar->value(), container, bar->maximum() + container);
}

void LiveTranscriptView::transcriptChanged()
{
    const auto bottom = TranscriptWindowModel::bottomRow(m_manager.transcriptLines().size());
    if (!m_pinned || !bottom)
        return;
    scrollTo(m_model->index(*bottom), QAbstractItemView::PositionAtBottom);
}
