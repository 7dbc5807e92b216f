#pragma once

#include <QEasingCurve>
#include <QObject>

#include <chrono>

class QVariantAnimation;
class QWidget;

// One animated value of a widget (an opacity, a turn, a scroll offset) that
// eases to each new target. It runs only while its host widget is on screen:
// hidden or unmapped, or in snapshot mode, the value jumps straight to its
// target, and hiding the host ends a running change at its end state.
class ViewTransition : public QObject
{
    Q_OBJECT

public:
    ViewTransition(QWidget *host, std::chrono::milliseconds duration, QEasingCurve::Type easing, qreal initial);

    qreal value() const { return m_value; }
    qreal target() const { return m_target; }
    bool isRunning() const;

    // Eases from the current value to `target`, or jumps there when the host
    // is not on screen or draws snapshots.
    void setTarget(qreal target);
    // Sets the value at once, ending any running change.
    void jumpTo(qreal value);

Q_SIGNALS:
    void valueChanged(qreal value);
    // The value reached its target, by easing or by a jump.
    void settled(qreal value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show(qreal value);

    QWidget *m_host;
    QVariantAnimation *m_animation;
    qreal m_value;
    qreal m_target;
};
