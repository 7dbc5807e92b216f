#include "ThinkingIndicator.h"

#include "OverlayStyle.h"
#include "SnapshotMode.h"
#include "ThinkingDots.h"
#include "ViewTransition.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <array>

namespace {

class DotRow : public QWidget
{
public:
    explicit DotRow(const ThinkingDots &dots, QWidget *parent)
        : QWidget(parent)
        , m_dots(dots)
    {
        setObjectName(QStringLiteral("thinkingDots"));
        setFixedSize(3 * 6 + 2 * 6, 6);
        // Each dot eases between dim and lit as the count passes it.
        for (auto &opacity : m_opacity) {
            opacity = new ViewTransition(this, std::chrono::milliseconds(200), QEasingCurve::InOutQuad, dim);
            connect(opacity, &ViewTransition::valueChanged, this, qOverload<>(&QWidget::update));
        }
    }

    void follow()
    {
        for (int i = 0; i < 3; ++i)
            m_opacity[i]->setTarget(i < m_dots.dotCount() ? lit : dim);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            painter.setBrush(OverlayStyle::white(m_opacity[i]->value()));
            painter.drawEllipse(QRectF(i * 12, 0, 6, 6));
        }
    }

private:
    static constexpr qreal dim = 0.2;
    static constexpr qreal lit = 0.8;
    const ThinkingDots &m_dots;
    std::array<ViewTransition *, 3> m_opacity{};
};

} // namespace

ThinkingIndicator::ThinkingIndicator(std::shared_ptr<ViewClock> clock, QWidget *parent)
    : QWidget(parent)
    , m_dots(new ThinkingDots(std::move(clock), this))
{
    setObjectName(QStringLiteral("thinkingIndicator"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *dots = new DotRow(*m_dots, this);
    row->addWidget(dots, 0, Qt::AlignVCenter);
    QLabel *label = OverlayStyle::plainLabel(QStringLiteral("Thinking"), 14, OverlayStyle::white(0.4), QFont::Medium);
    label->setObjectName(QStringLiteral("thinkingLabel"));
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch();
    connect(m_dots, &ThinkingDots::dotCountChanged, dots, &DotRow::follow);
}

void ThinkingIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!SnapshotMode::isOn(this))
        m_dots->start();
}

void ThinkingIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_dots->stop();
}
