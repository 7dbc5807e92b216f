#include "StreamingCursor.h"

#include "SnapshotMode.h"

#include <QPainter>
#include <QVariantAnimation>

StreamingCursor::StreamingCursor(QWidget *parent)
    : QWidget(parent)
    , m_blink(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("streamingCursor"));
    setFixedSize(2, 20);
    m_blink->setStartValue(1.0);
    m_blink->setKeyValueAt(0.5, 0.0);
    m_blink->setEndValue(1.0);
    m_blink->setDuration(600);
    m_blink->setEasingCurve(QEasingCurve::InOutQuad);
    m_blink->setLoopCount(-1);
    connect(m_blink, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toReal();
        update();
    });
}

bool StreamingCursor::isAnimating() const
{
    return m_blink->state() == QAbstractAnimation::Running;
}

void StreamingCursor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor color(Qt::white);
    color.setAlphaF(float(m_opacity));
    painter.fillRect(rect(), color);
}

void StreamingCursor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!SnapshotMode::isOn(this))
        m_blink->start();
}

void StreamingCursor::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_blink->stop();
    m_opacity = 1;
}
