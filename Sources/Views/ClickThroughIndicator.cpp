#include "ClickThroughIndicator.h"

#include "OverlayKeycaps.h"
#include "OverlayStyle.h"
#include "OverlayTexts.h"
#include "PlatformColors.h"
#include "SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSystemTrayIcon>

ClickThroughIndicator::ClickThroughIndicator(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("clickThroughIndicator"));
    const QColor yellow = PlatformColors::withOpacity(PlatformColors::yellow(), 0.9);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new SymbolLabel(QStringLiteral("cursorarrow.slash"), 12, yellow, this), 0, Qt::AlignVCenter);
    m_keycap = OverlayStyle::keycapLabel(QString(), 9, yellow, 3, 1, 3, this);
    m_keycap->setObjectName(QStringLiteral("clickThroughKeycap"));
    row->addWidget(m_keycap, 0, Qt::AlignVCenter);
    refreshKeys();
    OverlayKeycaps::onChange(this, [this] { refreshKeys(); });
    // The help text asks the desktop whether it has a tray; that waits until
    // the indicator shows (in most calls it never shows).
    setAccessibleName(QStringLiteral("Click-through on"));
}

QString ClickThroughIndicator::helpText()
{
    return OverlayTexts::clickThroughHelp(QSystemTrayIcon::isSystemTrayAvailable());
}

void ClickThroughIndicator::refreshKeys()
{
    const QString keycap = OverlayKeycaps::keycap(OverlayKeycaps::Action::clickThrough);
    m_keycap->setText(keycap);
    m_keycap->setHidden(keycap.isEmpty());
    if (isVisible()) {
        setToolTip(helpText());
        setAccessibleDescription(helpText());
    }
}

void ClickThroughIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setToolTip(helpText());
    setAccessibleDescription(helpText());
}
