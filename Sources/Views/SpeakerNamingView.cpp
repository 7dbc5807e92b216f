#include "SpeakerNamingView.h"

#include "OverlayStyle.h"
#include "PlatformColors.h"
#include "SpeakerNamingModel.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

class CyanDot : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(PlatformColors::cyan());
        painter.drawEllipse(QRectF(0, 0, 8, 8));
    }
};

} // namespace

SpeakerNamingView::SpeakerNamingView(TranscriptionManager &manager, QWidget *parent)
    : QFrame(parent)
    , m_model(new SpeakerNamingModel(manager, this))
{
    setObjectName(QStringLiteral("speakerNaming"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#speakerNaming { background: rgb(38,40,44); border-radius: 8px; }"));
    setFixedWidth(250);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(10);
    QLabel *heading = OverlayStyle::plainLabel(SpeakerNamingModel::heading(), 10, Theme::dark().secondaryText, QFont::Bold, this);
    heading->setObjectName(QStringLiteral("speakersHeading"));
    stack->addWidget(heading);
    m_empty = OverlayStyle::plainLabel(SpeakerNamingModel::emptyText(), 12, OverlayStyle::white(0.5), QFont::Normal, this);
    m_empty->setObjectName(QStringLiteral("speakersEmpty"));
    stack->addWidget(m_empty);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(10);
    stack->addLayout(m_rows);
    m_hint = OverlayStyle::plainLabel(SpeakerNamingModel::hint(), 10, OverlayStyle::white(0.5), QFont::Normal, this);
    m_hint->setObjectName(QStringLiteral("speakersHint"));
    m_hint->setWordWrap(true);
    stack->addWidget(m_hint);
    connect(m_model, &SpeakerNamingModel::changed, this, &SpeakerNamingView::rebuild);
    rebuild();
}

void SpeakerNamingView::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Opened to type a name: the first speaker's field takes the keys at once.
    if (!m_clusterIds.isEmpty())
        m_fields.value(m_clusterIds.first())->setFocus(Qt::PopupFocusReason);
}

void SpeakerNamingView::rebuild()
{
    QStringList ids;
    for (const SpeakerCluster &cluster : m_model->clusters())
        ids.append(cluster.id);
    if (ids != m_clusterIds) {
        m_clusterIds = ids;
        m_fields.clear();
        while (QLayoutItem *item = m_rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const SpeakerCluster &cluster : m_model->clusters()) {
            auto *row = new QWidget(this);
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(8);
            auto *dot = new CyanDot(row);
            dot->setFixedSize(8, 8);
            rowLayout->addWidget(dot, 0, Qt::AlignVCenter);
            auto *field = new QLineEdit(row);
            field->setObjectName(QStringLiteral("speakerField"));
            field->setFrame(false);
            field->setFont(OverlayStyle::font(13));
            field->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: %1; border-radius: 6px;"
                                                " padding: 5px 8px; }")
                                     .arg(OverlayStyle::rgba(Theme::dark().surfaceStrong)));
            const QString id = cluster.id;
            connect(field, &QLineEdit::textEdited, this, [this, id](const QString &text) { m_model->setDraft(id, text); });
            connect(field, &QLineEdit::returnPressed, this, [this, cluster] { m_model->commit(cluster); });
            rowLayout->addWidget(field, 1);
            m_rows->addWidget(row);
            m_fields.insert(id, field);
        }
    }
    m_empty->setVisible(ids.isEmpty());
    m_hint->setVisible(!ids.isEmpty());
    syncTexts();
}

void SpeakerNamingView::syncTexts()
{
    for (const SpeakerCluster &cluster : m_model->clusters()) {
        QLineEdit *field = m_fields.value(cluster.id);
        if (!field)
            continue;
        field->setPlaceholderText(m_model->placeholder(cluster));
        field->setAccessibleName(QStringLiteral("Name for %1").arg(cluster.defaultLabel));
        const QString shown = m_model->shownText(cluster);
        if (field->text() != shown)
            field->setText(shown);
    }
}
