#include "AdviceNoticeView.h"

#include "AppModel.h"
#include "OverlayStyle.h"
#include "PlatformColors.h"
#include "SymbolIcons.h"
#include "SymbolLabel.h"
#include "WrappingLabel.h"

#include <QFrame>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

AdviceNoticeView::AdviceNoticeView(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("adviceNoticeStrip"));
    auto *outer = new QVBoxLayout(this);
    // The space between the strip and the answer under it.
    outer->setContentsMargins(0, 0, 0, 12);
    outer->setSpacing(0);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("adviceNotice"));
    m_frame->setAttribute(Qt::WA_StyledBackground);
    m_frame->setStyleSheet(QStringLiteral("#adviceNotice { background: %1; border-radius: 8px; }")
                               .arg(OverlayStyle::rgba(OverlayStyle::white(0.05))));
    outer->addWidget(m_frame);
    auto *row = new QHBoxLayout(m_frame);
    row->setContentsMargins(12, 10, 10, 10);
    row->setSpacing(8);
    m_problem = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 12, PlatformColors::orange(), m_frame);
    m_done = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), 12, PlatformColors::green(), m_frame);
    row->addWidget(m_problem, 0, Qt::AlignTop);
    row->addWidget(m_done, 0, Qt::AlignTop);

    m_scroll = new QScrollArea(m_frame);
    m_scroll->setObjectName(QStringLiteral("adviceNoticeScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar shows only when the notice is longer than the strip, so the user
    // sees there is more to read.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    OverlayStyle::styleScrollBar(m_scroll->verticalScrollBar());
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_text = new WrappingLabel(QString());
    m_text->setObjectName(QStringLiteral("adviceNoticeText"));
    m_text->setFont(OverlayStyle::font(13));
    OverlayStyle::setLabelColor(m_text, OverlayStyle::white(0.75));
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    m_text->setAutoFillBackground(false);
    m_scroll->setWidget(m_text);
    m_scroll->viewport()->installEventFilter(this);
    row->addWidget(m_scroll, 1);

    m_dismiss = new QPushButton(m_frame);
    m_dismiss->setObjectName(QStringLiteral("adviceNoticeDismissButton"));
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    m_dismiss->setFlat(true);
    m_dismiss->setCursor(Qt::PointingHandCursor);
    m_dismiss->setFocusPolicy(Qt::NoFocus);
    m_dismiss->setIcon(SymbolIcons::icon(QStringLiteral("xmark"), 10, OverlayStyle::white(0.4)));
    m_dismiss->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0; }"));
    connect(m_dismiss, &QPushButton::clicked, &m_model, &AppModel::dismissAdvisoryNotice);
    row->addWidget(m_dismiss, 0, Qt::AlignTop);

    connect(&m_model, &AppModel::advisoryNoticeChanged, this, &AdviceNoticeView::refresh);
    refresh();
}

QString AdviceNoticeView::text() const
{
    return m_text->text();
}

void AdviceNoticeView::refresh()
{
    const QString text = m_model.advisoryNoticeText();
    const AdvisoryNotice kind = m_model.advisoryNotice();
    const bool shown = kind != AdvisoryNotice::none && !text.isEmpty();
    if (m_text->text() != text) {
        m_text->setWrappedText(text);
        m_scroll->verticalScrollBar()->setValue(0);
    }
    m_frame->setAccessibleName(text);
    const bool done = kind == AdvisoryNotice::result;
    m_done->setVisible(done);
    m_problem->setVisible(!done);
    setVisible(shown);
    fitHeight();
}

bool AdviceNoticeView::eventFilter(QObject *watched, QEvent *event)
{
    // The width the text wraps at is the viewport's: it settles after the strip's own.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        fitHeight();
    return QWidget::eventFilter(watched, event);
}

void AdviceNoticeView::fitHeight()
{
    // The text's own height at the width it has, up to a few lines; the rest scrolls.
    const int width = m_scroll->viewport()->width();
    if (width <= 0)
        return;
    const int cap = m_text->fontMetrics().lineSpacing() * maxVisibleLines;
    const int height = std::min(m_text->heightForWidth(width), cap);
    if (m_scroll->height() != height)
        m_scroll->setFixedHeight(height);
}
