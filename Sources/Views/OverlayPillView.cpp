#include "OverlayPillView.h"

#include "AppModel.h"
#include "ClickThroughIndicator.h"
#include "GraphemeElision.h"
#include "OneLineLabel.h"
#include "OverlayKeycaps.h"
#include "OverlayStyle.h"
#include "OverlayTexts.h"
#include "RollingTranscriptLine.h"
#include "SnapshotMode.h"
#include "StatusBadge.h"
#include "TranscriptionManager.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QWindow>

OverlayPillView::OverlayPillView(AppModel &model, AudioCaptureManager &audio, TranscriptionManager &transcription,
                                 AdvisoryManager &advisory, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_transcription(transcription)
{
    setObjectName(QStringLiteral("overlayPill"));
    // The panel window sets the pill's frame; it may leave a small margin around it.
    setMinimumSize(280, 40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setToolTip(OverlayTexts::pillHelp());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);

    m_badge = new StatusBadge(audio, transcription, advisory, true, this);
    row->addWidget(m_badge);
    m_clickThrough = new ClickThroughIndicator(this);
    row->addWidget(m_clickThrough);

    m_centerArea = new QWidget(this);
    m_centerArea->setObjectName(QStringLiteral("pillCenter"));
    m_centerArea->setAccessibleName(QStringLiteral("Expand"));
    m_centerArea->setCursor(Qt::PointingHandCursor);
    m_centerArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The centre's children leave the mouse to the pill, which tells a click from a drag.
    auto *center = new QStackedLayout(m_centerArea);
    m_headline = new OneLineLabel(m_centerArea);
    m_headline->setFont(OverlayStyle::font(14, QFont::DemiBold));
    OverlayStyle::setLabelColor(m_headline, OverlayStyle::white(1));
    m_headline->setObjectName(QStringLiteral("pillHeadline"));
    m_headline->setAlignment(Qt::AlignCenter);
    m_headline->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_headline->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    center->addWidget(m_headline);
    m_rolling = new RollingTranscriptLine(m_centerArea);
    m_rolling->setAttribute(Qt::WA_TransparentForMouseEvents);
    center->addWidget(m_rolling);
    m_appName = OverlayStyle::plainLabel(PillCenterContent::appName(), 13, OverlayStyle::white(0.5), QFont::Medium,
                                         m_centerArea);
    m_appName->setObjectName(QStringLiteral("pillAppName"));
    m_appName->setAlignment(Qt::AlignCenter);
    m_appName->setAttribute(Qt::WA_TransparentForMouseEvents);
    center->addWidget(m_appName);
    row->addWidget(m_centerArea, 1);
    m_centerArea->installEventFilter(this);

    m_keycap = OverlayStyle::keycapLabel(QString(), 11, OverlayStyle::white(0.5), 5, 2, 4, this);
    m_keycap->setObjectName(QStringLiteral("pillKeycap"));
    row->addWidget(m_keycap);
    refreshKeys();
    OverlayKeycaps::onChange(this, [this] { refreshKeys(); });

    connect(&m_model, &AppModel::isClickThroughChanged, this, &OverlayPillView::refresh);
    connect(&m_model, &AppModel::advisoryTextChanged, this, &OverlayPillView::refreshCenter);
    connect(&m_model, &AppModel::lastAdvisoryModeChanged, this, &OverlayPillView::refreshCenter);
    // The rolling line follows the transcript as it grows.
    connect(&m_transcription, &TranscriptionManager::transcriptVersionChanged, this, &OverlayPillView::refreshCenter);
    refresh();
}

QSize OverlayPillView::sizeHint() const
{
    return pillSize;
}

void OverlayPillView::refreshKeys()
{
    const QString keycap = OverlayKeycaps::keycap(OverlayKeycaps::Action::whatShouldISay);
    m_keycap->setText(keycap);
    m_keycap->setHidden(keycap.isEmpty());
    m_centerArea->setToolTip(OverlayTexts::pillCenterHelp());
    m_centerArea->setAccessibleDescription(OverlayTexts::pillCenterHelp());
}

void OverlayPillView::refresh()
{
    m_clickThrough->setVisible(m_model.isClickThrough());
    refreshCenter();
}

void OverlayPillView::refreshCenter()
{
    const QStringList &lines = m_transcription.transcriptLines();
    const std::optional<QString> last = lines.isEmpty() ? std::nullopt : std::optional<QString>(lines.last());
    const PillCenterContent center = PillCenterContent::evaluate(m_model.lastAdvisoryMode(), m_model.advisoryText(), last);
    if (center == m_center && m_centerArea->property("placed").toBool())
        return;
    m_center = center;
    auto *stack = static_cast<QStackedLayout *>(m_centerArea->layout());
    switch (center.kind) {
    case PillCenterContent::Kind::headline:
        stack->setCurrentWidget(m_headline);
        break;
    case PillCenterContent::Kind::transcript:
        m_rolling->setText(center.text);
        stack->setCurrentWidget(m_rolling);
        break;
    case PillCenterContent::Kind::appName:
        m_appName->setText(center.text);
        stack->setCurrentWidget(m_appName);
        break;
    }
    placeCenterText();
}

void OverlayPillView::placeCenterText()
{
    m_centerArea->setProperty("placed", true);
    if (m_center.kind == PillCenterContent::Kind::headline) {
        // One line, cut at its end between whole characters.
        const QString shown = GraphemeElision::elideRight(m_center.text, m_headline->font(),
                                                          std::max(10, m_centerArea->width()));
        m_headline->setText(shown);
        m_headline->setAccessibleName(m_center.text);
    }
}

QString OverlayPillView::shownCenterText() const
{
    switch (m_center.kind) {
    case PillCenterContent::Kind::headline:
        return m_headline->text();
    case PillCenterContent::Kind::transcript:
        return m_rolling->shownText();
    case PillCenterContent::Kind::appName:
        return m_appName->text();
    }
    return {};
}

bool OverlayPillView::eventFilter(QObject *watched, QEvent *event)
{
    // The headline is cut to the centre's width, which the layout settles late.
    if (watched == m_centerArea && event->type() == QEvent::Resize)
        placeCenterText();
    return QWidget::eventFilter(watched, event);
}

void OverlayPillView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCenterText();
}

void OverlayPillView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeCenterText();
}

void OverlayPillView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.fillPath(path, QColor(0, 0, 0, 115));
    // Without a blur material the backing is a dark translucent grey; in snapshot mode opaque.
    QColor backing = QColor::fromRgbF(0.11f, 0.12f, 0.14f);
    backing.setAlphaF(SnapshotMode::isOn(this) ? 0.92f : 0.6f);
    painter.fillPath(path, backing);
    painter.setPen(QPen(OverlayStyle::white(0.12), 0.5));
    painter.drawPath(path);
}

bool OverlayPillView::isOnCenter(const QPoint &point) const
{
    return m_centerArea->geometry().contains(point);
}

void OverlayPillView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_dragging = false;
    m_pressPosition = event->position().toPoint();
}

void OverlayPillView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed || m_dragging)
        return;
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    // The window system moves the window from here on.
    if (QWindow *handle = window()->windowHandle())
        handle->startSystemMove();
}

void OverlayPillView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && !m_dragging && event->button() == Qt::LeftButton;
    m_pressed = false;
    m_dragging = false;
    if (click && isOnCenter(event->position().toPoint()))
        m_model.setOverlayMode(OverlayMode::expanded);
}
