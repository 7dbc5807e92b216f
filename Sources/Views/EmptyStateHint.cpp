#include "EmptyStateHint.h"

#include "OverlayKeycaps.h"
#include "OverlayStyle.h"
#include "OverlayTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

EmptyStateHint::EmptyStateHint(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyHint"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 36, 0, 36);
    stack->setSpacing(8);
    m_row = new QHBoxLayout;
    m_row->setSpacing(8);
    m_row->addStretch();
    m_lead = OverlayStyle::plainLabel(OverlayTexts::emptyHintLead(), 15, OverlayStyle::white(0.85), QFont::Medium, this);
    m_lead->setObjectName(QStringLiteral("emptyHintLead"));
    m_row->addWidget(m_lead);
    m_keycap = OverlayStyle::keycapLabel(OverlayKeycaps::keycap(OverlayKeycaps::Action::whatShouldISay), 13,
                                         OverlayStyle::white(0.85), 6, 3, 5, this);
    m_keycap->setObjectName(QStringLiteral("emptyHintKeycap"));
    m_row->addWidget(m_keycap);
    m_tail = OverlayStyle::plainLabel(OverlayTexts::emptyHintTail(), 15, OverlayStyle::white(0.85), QFont::Medium, this);
    m_tail->setObjectName(QStringLiteral("emptyHintTail"));
    m_tail->setAlignment(Qt::AlignHCenter);
    // The row never insists on the tail's width: where it lacks it, the tail folds.
    m_tail->setMinimumWidth(1);
    m_row->addWidget(m_tail);
    m_row->addStretch();
    stack->addLayout(m_row);
    m_foldedRow = new QHBoxLayout;
    m_foldedRow->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(m_foldedRow);
    QLabel *caption = OverlayStyle::plainLabel(OverlayTexts::emptyHintCaption(), 12, OverlayStyle::white(0.5),
                                               QFont::Normal, this);
    caption->setObjectName(QStringLiteral("emptyHintCaption"));
    caption->setAlignment(Qt::AlignHCenter);
    caption->setWordWrap(true);
    stack->addWidget(caption);
    refreshKeys();
    OverlayKeycaps::onChange(this, [this] {
        refreshKeys();
        refold();
    });
}

void EmptyStateHint::refreshKeys()
{
    m_lead->setText(OverlayTexts::emptyHintLead());
    const QString keycap = OverlayKeycaps::keycap(OverlayKeycaps::Action::whatShouldISay);
    m_keycap->setText(keycap);
    m_keycap->setHidden(keycap.isEmpty());
}

void EmptyStateHint::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refold();
}

void EmptyStateHint::refold()
{
    const int spacing = m_row->spacing();
    const int keycap = m_keycap->isHidden() ? 0 : m_keycap->sizeHint().width() + spacing;
    const int whole = m_lead->sizeHint().width() + spacing + keycap
        + m_tail->fontMetrics().horizontalAdvance(m_tail->text()) + 2 * m_tail->margin();
    fold(whole > contentsRect().width());
}

void EmptyStateHint::fold(bool folded)
{
    if (folded == m_folded)
        return;
    m_folded = folded;
    if (folded) {
        m_row->removeWidget(m_tail);
        m_tail->setWordWrap(true);
        m_foldedRow->addWidget(m_tail);
    } else {
        m_foldedRow->removeWidget(m_tail);
        m_tail->setWordWrap(false);
        m_row->insertWidget(m_row->count() - 1, m_tail);
    }
}
