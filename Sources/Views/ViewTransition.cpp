#include "ViewTransition.h"

#include "SnapshotMode.h"

#include <QEvent>
#include <QVariantAnimation>
#include <QWidget>

ViewTransition::ViewTransition(QWidget *host, std::chrono::milliseconds duration, QEasingCurve::Type easing,
                               qreal initial)
    : QObject(host)
    , m_host(host)
    , m_animation(new QVariantAnimation(this))
    , m_value(initial)
    , m_target(initial)
{
    m_animation->setDuration(int(duration.count()));
    m_animation->setEasingCurve(easing);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_animation->state() == QAbstractAnimation::Running)
            show(value.toReal());
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] { jumpTo(m_target); });
    host->installEventFilter(this);
}

bool ViewTransition::isRunning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void ViewTransition::setTarget(qreal target)
{
    if (target == (isRunning() ? m_target : m_value))
        return;
    if (!m_host->isVisible() || SnapshotMode::isOn(m_host) || target == m_value) {
        jumpTo(target);
        return;
    }
    m_target = target;
    m_animation->stop();
    m_animation->setStartValue(m_value);
    m_animation->setEndValue(target);
    m_animation->start();
}

void ViewTransition::jumpTo(qreal value)
{
    m_animation->stop();
    m_target = value;
    show(value);
    Q_EMIT settled(value);
}

bool ViewTransition::eventFilter(QObject *watched, QEvent *event)
{
    // Hidden, minimised or unmapped with its window: nothing is drawn, so nothing runs.
    if (watched == m_host && event->type() == QEvent::Hide && isRunning())
        jumpTo(m_target);
    return QObject::eventFilter(watched, event);
}

void ViewTransition::show(qreal value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT valueChanged(value);
}
