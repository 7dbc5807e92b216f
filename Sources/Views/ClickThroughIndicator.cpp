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
    QLabel *keycap = OverlayStyle::keycapLabel(OverlayKeycaps::keycap(OverlayKeycaps::Action::clickThrough), 9, yellow,
                                               3, 1, 3, this);
    keycap->setObjectName(QStringLiteral("clickThroughKeycap"));
    row->addWidget(keycap, 0, Qt::AlignVCenter);
    // The help text asks the desktop whether it has a tray; that waits until
    // the indicator shows (in most calls it never shows).
    setAccessibleName(QStringLiteral("Click-through on"));
}

QString ClickThroughIndicator::helpText()
{
    return OverlayTexts::clickThroughHelp(QSystemTrayIcon::isSystemTrayAvailable());
}

void ClickThroughIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setToolTip(helpText());
    setAccessibleDescription(helpText());
}
