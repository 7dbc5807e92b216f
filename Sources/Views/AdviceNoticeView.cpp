#include "AdviceNoticeView.h"

#include "OverlayStyle.h"
#include "PlatformColors.h"
#include "SymbolIcons.h"
#include "SymbolLabel.h"
#include "WrappingLabel.h"

#include <QHBoxLayout>
#include <QPushButton>

AdviceNoticeView::AdviceNoticeView(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("adviceNotice"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#adviceNotice { background: %1; border-radius: 8px; }")
                      .arg(OverlayStyle::rgba(OverlayStyle::white(0.05))));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 10, 10);
    row->setSpacing(8);
    m_problem = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 12, PlatformColors::orange(), this);
    m_done = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), 12, PlatformColors::green(), this);
    row->addWidget(m_problem, 0, Qt::AlignTop);
    row->addWidget(m_done, 0, Qt::AlignTop);
    m_text = new WrappingLabel(QString(), this);
    m_text->setObjectName(QStringLiteral("adviceNoticeText"));
    m_text->setFont(OverlayStyle::font(13));
    OverlayStyle::setLabelColor(m_text, OverlayStyle::white(0.75));
    m_text->setTextInteractionFlags(Qt::NoTextInteraction);
    row->addWidget(m_text, 1);
    m_dismiss = new QPushButton(this);
    m_dismiss->setObjectName(QStringLiteral("adviceNoticeDismissButton"));
    m_dismiss->setAccessibleName(QStringLiteral("Dismiss"));
    m_dismiss->setFlat(true);
    m_dismiss->setCursor(Qt::PointingHandCursor);
    m_dismiss->setFocusPolicy(Qt::NoFocus);
    m_dismiss->setIcon(SymbolIcons::icon(QStringLiteral("xmark"), 10, OverlayStyle::white(0.4)));
    m_dismiss->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; padding: 0; }"));
    connect(m_dismiss, &QPushButton::clicked, this, &AdviceNoticeView::dismissRequested);
    row->addWidget(m_dismiss, 0, Qt::AlignTop);
}

void AdviceNoticeView::setNotice(const QString &text, AdvisoryNotice kind)
{
    m_text->setWrappedText(text);
    setAccessibleName(text);
    const bool done = kind == AdvisoryNotice::result;
    m_done->setVisible(done);
    m_problem->setVisible(!done);
}

QString AdviceNoticeView::text() const
{
    return m_text->text();
}
