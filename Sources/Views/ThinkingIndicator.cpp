#include "ThinkingIndicator.h"

#include "OverlayStyle.h"
#include "SnapshotMode.h"
#include "ThinkingDots.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

class DotRow : public QWidget
{
public:
    explicit DotRow(const ThinkingDots &dots, QWidget *parent)
        : QWidget(parent)
        , m_dots(dots)
    {
        setFixedSize(3 * 6 + 2 * 6, 6);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            painter.setBrush(OverlayStyle::white(i < m_dots.dotCount() ? 0.8 : 0.2));
            painter.drawEllipse(QRectF(i * 12, 0, 6, 6));
        }
    }

private:
    const ThinkingDots &m_dots;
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
    connect(m_dots, &ThinkingDots::dotCountChanged, dots, qOverload<>(&QWidget::update));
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
