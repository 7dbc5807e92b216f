#include "AdviceCardView.h"

#include "EmphasisMarkdown.h"
#include "FittedLabel.h"
#include "InlineMarks.h"
#include "MarkdownView.h"
#include "OverlayStyle.h"
#include "PlatformColors.h"
#include "StreamingCursor.h"
#include "SymbolIcons.h"
#include "WrappingLabel.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AdviceCardView::AdviceCardView(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("adviceCard"));
    setAttribute(Qt::WA_StyledBackground);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    m_title = OverlayStyle::plainLabel(QString(), 10, PlatformColors::blue(), QFont::Bold, this);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    header->addWidget(m_title);
    header->addStretch();
    m_dismiss = new QPushButton(this);
    m_dismiss->setObjectName(QStringLiteral("cardDismissButton"));
    m_dismiss->setFlat(true);
    m_dismiss->setCursor(Qt::PointingHandCursor);
    m_dismiss->setFocusPolicy(Qt::NoFocus);
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    m_dismiss->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0; }"));
    connect(m_dismiss, &QPushButton::clicked, this, [this] { Q_EMIT dismissRequested(m_content.slot.kind); });
    header->addWidget(m_dismiss);
    stack->addLayout(header);

    m_headline = new FittedLabel(headlineLines, this);
    m_headline->setFont(OverlayStyle::font(20, QFont::DemiBold));
    OverlayStyle::setLabelColor(m_headline, OverlayStyle::white(1));
    m_headline->setObjectName(QStringLiteral("cardHeadline"));
    m_headline->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_headline->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Its fitted text breaks inside a word that would not fit, so its width
    // follows the card's; it never holds the card at a wider one.
    m_headline->setMinimumWidth(1);
    stack->addWidget(m_headline);

    m_bullets = new QWidget(this);
    m_bulletRows = new QVBoxLayout(m_bullets);
    m_bulletRows->setContentsMargins(0, 0, 0, 0);
    m_bulletRows->setSpacing(10);
    stack->addWidget(m_bullets);

    m_moreDetail = new QPushButton(QStringLiteral("More detail"), this);
    m_moreDetail->setObjectName(QStringLiteral("moreDetailButton"));
    m_moreDetail->setFlat(true);
    m_moreDetail->setCheckable(true);
    m_moreDetail->setCursor(Qt::PointingHandCursor);
    m_moreDetail->setFocusPolicy(Qt::NoFocus);
    m_moreDetail->setFont(OverlayStyle::font(12, QFont::Medium));
    m_moreDetail->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                               " padding: 0; text-align: left; }")
                                    .arg(OverlayStyle::rgba(OverlayStyle::white(0.5))));
    connect(m_moreDetail, &QPushButton::toggled, this, &AdviceCardView::setDetailOpen);
    stack->addWidget(m_moreDetail, 0, Qt::AlignLeft);

    m_detailRow = new QWidget(this);
    auto *detailRow = new QHBoxLayout(m_detailRow);
    detailRow->setContentsMargins(0, 0, 0, 0);
    detailRow->setSpacing(0);
    m_cursor = new StreamingCursor(m_detailRow);
    detailRow->addWidget(m_cursor, 0, Qt::AlignTop);
    stack->addWidget(m_detailRow);
    m_detailRow->hide();
}

void AdviceCardView::setContent(const Content &content)
{
    const bool kindChanged = !m_hasContent || content.slot.kind != m_content.slot.kind || content.accent != m_content.accent;
    m_content = content;
    m_hasContent = true;
    if (kindChanged)
        updateStyle();

    QFont headlineFont = m_headline->font();
    if (headlineFont.pointSizeF() != content.headlineSize) {
        headlineFont.setPointSizeF(content.headlineSize);
        m_headline->setFont(headlineFont);
    }
    m_headline->setMaximumHeight(int(std::ceil(QFontMetricsF(headlineFont).lineSpacing() * headlineLines + 8)));
    const bool guidance = content.slot.kind == HeadlineSlot::Kind::questionDetected;
    // The model's marks ("**", `code`) show as nothing in the one-font headline.
    m_headline->setFullText(guidance ? QString() : InlineMarks::plain(content.slot.text));
    m_headline->setVisible(!guidance);
    applyGuidance();

    const QStringList bullets = content.render ? content.render->bullets : QStringList();
    updateBullets(bullets, content.bulletSize);
    m_bullets->setVisible(!bullets.isEmpty());

    const bool hasDetail = content.render && !content.render->detail.isEmpty();
    m_moreDetail->setVisible(hasDetail);
    if (!hasDetail && m_detailOpen)
        setDetailOpen(false);
    applyDetail();
}

void AdviceCardView::updateBullets(const QStringList &bullets, int size)
{
    // A new size builds the rows again; otherwise a streamed token touches
    // only the bullet it lands in.
    if (size != m_bulletSize) {
        m_bulletSize = size;
        while (QLayoutItem *item = m_bulletRows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_bulletLabels.clear();
    }
    while (m_bulletLabels.size() > bullets.size()) {
        QLayoutItem *item = m_bulletRows->takeAt(m_bulletRows->count() - 1);
        delete item->widget();
        delete item;
        m_bulletLabels.removeLast();
    }
    for (qsizetype i = 0; i < bullets.size(); ++i) {
        if (i < m_bulletLabels.size()) {
            m_bulletLabels[i]->setMarkedText(bullets[i]);
            continue;
        }
        auto *row = new QWidget(m_bullets);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(8);
        rowLayout->addWidget(OverlayStyle::plainLabel(QStringLiteral("\u2022"), size, OverlayStyle::white(0.5),
                                                      QFont::Normal, row),
                             0, Qt::AlignTop);
        auto *text = new WrappingLabel(QString(), row);
        text->setMarkedText(bullets[i]);
        text->setFont(OverlayStyle::font(size));
        OverlayStyle::setLabelColor(text, OverlayStyle::white(0.85));
        text->setObjectName(QStringLiteral("cardBullet"));
        rowLayout->addWidget(text, 1);
        m_bulletRows->addWidget(row);
        m_bulletLabels.append(text);
    }
}

void AdviceCardView::setDetailOpen(bool open)
{
    if (open == m_detailOpen)
        return;
    m_detailOpen = open;
    const QSignalBlocker blocker(m_moreDetail);
    m_moreDetail->setChecked(open);
    if (!open && m_detail) {
        // The detail is rendered only while open.
        delete m_detail;
        m_detail = nullptr;
    }
    applyDetail();
}

void AdviceCardView::applyDetail()
{
    const bool show = m_detailOpen && m_content.render && !m_content.render->detail.isEmpty();
    const bool opening = show && !m_detail;
    if (opening) {
        m_detail = new MarkdownView(MarkdownStyle::detail(), m_detailRow);
        m_detail->setObjectName(QStringLiteral("cardDetail"));
        static_cast<QHBoxLayout *>(m_detailRow->layout())->insertWidget(0, m_detail, 1);
    }
    // An open detail follows a stream at most once a frame.
    if (show && m_content.isStreaming && !opening)
        m_detail->streamMarkdown(m_content.render->detail);
    else if (show)
        m_detail->setMarkdown(m_content.render->detail);
    m_detailRow->setVisible(show);
    m_cursor->setVisible(show && m_content.isStreaming);
}

void AdviceCardView::applyGuidance()
{
    const bool show = m_content.slot.kind == HeadlineSlot::Kind::questionDetected;
    if (m_guidance && (!show || m_guidanceSize != m_content.headlineSize)) {
        delete m_guidance;
        m_guidance = nullptr;
    }
    if (!show)
        return;
    if (!m_guidance) {
        // The guidance is written with "**" for emphasis; it shows whole, at
        // the headline's size, with those parts bold and every other
        // character as written.
        MarkdownStyle style = MarkdownStyle::detail();
        style.text = OverlayStyle::white(1);
        style.bodySize = m_content.headlineSize;
        style.styledHeadings = false;
        m_guidanceSize = m_content.headlineSize;
        m_guidance = new MarkdownView(style, this);
        m_guidance->setObjectName(QStringLiteral("cardGuidance"));
        m_guidance->setAccessibleName(QStringLiteral("Guidance"));
        static_cast<QVBoxLayout *>(layout())->insertWidget(layout()->indexOf(m_headline) + 1, m_guidance);
    }
    const QString markdown = EmphasisMarkdown::fromText(m_content.slot.text);
    if (m_guidance->renderer().markdown() != markdown)
        m_guidance->setMarkdown(markdown);
}

void AdviceCardView::updateStyle()
{
    const HeadlineSlot::Kind kind = m_content.slot.kind;
    QColor accent = m_content.accent;
    if (kind == HeadlineSlot::Kind::questionDetected)
        accent = PlatformColors::orange();
    else if (kind == HeadlineSlot::Kind::screenInsight)
        accent = PlatformColors::cyan();
    m_title->setText(HeadlineSlot::title(kind));
    // Assistive tools find the card by its title ("SAY THIS").
    setAccessibleName(HeadlineSlot::title(kind));
    OverlayStyle::setLabelColor(m_title, accent);
    const qreal outline = kind == HeadlineSlot::Kind::sayThis ? 0 : 0.25;
    setStyleSheet(QStringLiteral("#adviceCard { background: %1; border-radius: 10px; border: 0.5px solid %2; }")
                      .arg(OverlayStyle::rgba(OverlayStyle::white(0.08)),
                           OverlayStyle::rgba(PlatformColors::withOpacity(accent, outline))));
    const bool dismissable = kind != HeadlineSlot::Kind::sayThis;
    m_dismiss->setVisible(dismissable);
    if (dismissable)
        m_dismiss->setIcon(SymbolIcons::icon(QStringLiteral("xmark"), 10, PlatformColors::withOpacity(accent, 0.4)));
}

void AdviceCardView::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // A card shown anew starts with its detail closed.
    if (!event->spontaneous())
        setDetailOpen(false);
}
