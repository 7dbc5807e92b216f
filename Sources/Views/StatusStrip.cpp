#include "StatusStrip.h"

#include "AppModel.h"
#include "BusySpinner.h"
#include "ClickThroughIndicator.h"
#include "FitOrVanish.h"
#include "GraphemeElision.h"
#include "MenuText.h"
#include "OverlayStyle.h"
#include "OverlayViewModel.h"
#include "PlatformColors.h"
#include "RowButton.h"
#include "SnapshotMode.h"
#include "StatusBadge.h"
#include "StatusStripModel.h"
#include "SymbolLabel.h"
#include "TranscriptionManager.h"

#include <QActionGroup>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

QString chipStyle(const QColor &background)
{
    return QStringLiteral("background: %1; border-radius: 4px;").arg(OverlayStyle::rgba(background));
}

// A flat button whose label is a row of child widgets.
QPushButton *rowButton(const QString &objectName, QHBoxLayout *&row, QWidget *parent)
{
    auto *button = new RowButton(parent);
    button->setObjectName(objectName);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    row = new QHBoxLayout(button);
    row->setSpacing(4);
    return button;
}

} // namespace

StatusStrip::StatusStrip(AppModel &model, AudioCaptureManager &audio, TranscriptionManager &transcription,
                         AdvisoryManager &advisory, OverlayViewModel &view, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_transcription(transcription)
    , m_view(view)
{
    setObjectName(QStringLiteral("statusStrip"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_badge = new StatusBadge(audio, transcription, advisory, true, this);
    m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_badge);
    connect(m_badge, &StatusBadge::contentChanged, this, &StatusStrip::contentChanged);
    m_clickThrough = new ClickThroughIndicator(this);
    m_clickThroughKeycap = m_clickThrough->findChild<QWidget *>(QStringLiteral("clickThroughKeycap"));
    row->addWidget(m_clickThrough);

    const QColor orange = PlatformColors::orange();
    m_reconnecting = new QWidget(this);
    m_reconnecting->setObjectName(QStringLiteral("reconnectingChip"));
    m_reconnecting->setAttribute(Qt::WA_StyledBackground);
    m_reconnecting->setStyleSheet(QStringLiteral("#reconnectingChip { %1 }")
                                      .arg(chipStyle(PlatformColors::withOpacity(orange, 0.15))));
    auto *reconnectingRow = new QHBoxLayout(m_reconnecting);
    reconnectingRow->setContentsMargins(6, 2, 6, 2);
    reconnectingRow->setSpacing(4);
    reconnectingRow->addWidget(new BusySpinner(10, orange, m_reconnecting));
    m_reconnectingLabel =
        OverlayStyle::plainLabel(StatusStripModel::reconnectingText(), 10, orange, QFont::Bold, m_reconnecting);
    m_reconnectingLabel->setObjectName(QStringLiteral("reconnectingLabel"));
    reconnectingRow->addWidget(m_reconnectingLabel);
    m_reconnecting->setToolTip(StatusStripModel::reconnectingHelp());
    m_reconnecting->setAccessibleName(StatusStripModel::reconnectingText());
    // A capsule around its content, as the issues chip: never the row's height.
    m_reconnecting->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_reconnecting);

    const QColor red = PlatformColors::red();
    QHBoxLayout *issuesRow = nullptr;
    m_issues = rowButton(QStringLiteral("issuesButton"), issuesRow, this);
    m_issues->setStyleSheet(QStringLiteral("#issuesButton { %1 border: none; padding: 0; }")
                                .arg(chipStyle(PlatformColors::withOpacity(red, 0.15))));
    issuesRow->setContentsMargins(6, 2, 6, 2);
    issuesRow->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 9, red, m_issues));
    m_issuesLabel = OverlayStyle::plainLabel(QString(), 10, red, QFont::Bold, m_issues);
    m_issuesLabel->setObjectName(QStringLiteral("issuesLabel"));
    m_issuesLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    issuesRow->addWidget(m_issuesLabel);
    m_issuesCount = OverlayStyle::plainLabel(QString(), 10, red, QFont::Bold, m_issues);
    m_issuesCount->setObjectName(QStringLiteral("issuesCount"));
    m_issuesCount->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_issuesCount->hide();
    issuesRow->addWidget(m_issuesCount);
    connect(m_issues, &QPushButton::clicked, this, [this] { m_view.setShowErrorDetails(!m_view.showErrorDetails()); });
    m_issues->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_issues);

    row->addStretch(1);
    row->addSpacing(4);

    const QColor green = PlatformColors::green();
    m_salary = new QWidget(this);
    m_salary->setObjectName(QStringLiteral("salaryChip"));
    auto *salaryRow = new QHBoxLayout(m_salary);
    salaryRow->setContentsMargins(0, 0, 0, 0);
    salaryRow->setSpacing(4);
    salaryRow->addWidget(new SymbolLabel(QStringLiteral("dollarsign.circle.fill"), 9, green, m_salary));
    m_salaryLabel = OverlayStyle::plainLabel(QString(), 10, PlatformColors::withOpacity(green, 0.9), QFont::Bold, m_salary);
    m_salaryLabel->setObjectName(QStringLiteral("salaryLabel"));
    salaryRow->addWidget(m_salaryLabel);
    m_salary->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_salary);

    const QColor yellow = PlatformColors::yellow();
    QHBoxLayout *depthRow = nullptr;
    m_depthButton = rowButton(QStringLiteral("depthSuggestionButton"), depthRow, nullptr);
    m_depthButton->setStyleSheet(QStringLiteral("#depthSuggestionButton { %1 border: none; padding: 0; }")
                                     .arg(chipStyle(PlatformColors::withOpacity(yellow, 0.1))));
    depthRow->setContentsMargins(6, 2, 6, 2);
    depthRow->addWidget(new SymbolLabel(QStringLiteral("wand.and.stars"), 9, PlatformColors::withOpacity(yellow, 0.9),
                                    m_depthButton));
    m_depthLabel = OverlayStyle::plainLabel(QString(), 10, PlatformColors::withOpacity(yellow, 0.9), QFont::Medium,
                                            m_depthButton);
    m_depthLabel->setObjectName(QStringLiteral("depthSuggestionLabel"));
    m_depthLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    depthRow->addWidget(m_depthLabel);
    m_depthChip = new FitOrVanish(m_depthButton, this);
    m_depthChip->setObjectName(QStringLiteral("depthSuggestionChip"));
    m_depthChip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    connect(m_depthButton, &QPushButton::clicked, this, [this] {
        if (auto level = m_depthButton->property("suggestedDepth"); level.isValid())
            m_model.setCurrentDepth(DepthLevel(level.toInt()));
    });
    row->addWidget(m_depthChip, 0);

    QHBoxLayout *presetRow = nullptr;
    m_presetButton = rowButton(QStringLiteral("presetDepthButton"), presetRow, this);
    m_presetButton->setStyleSheet(QStringLiteral("#presetDepthButton { background: transparent; border: none; padding: 0; }"
                                                 "#presetDepthButton::menu-indicator { image: none; width: 0; }"));
    presetRow->setContentsMargins(0, 0, 0, 0);
    m_presetIcon = new SymbolLabel(QStringLiteral("briefcase.fill"), 9, PlatformColors::orange(), m_presetButton);
    presetRow->addWidget(m_presetIcon);
    m_presetLabel = OverlayStyle::plainLabel(QString(), 11, OverlayStyle::white(0.5), QFont::DemiBold, m_presetButton);
    m_presetLabel->setObjectName(QStringLiteral("presetDepthLabel"));
    m_presetLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    presetRow->addWidget(m_presetLabel);
    presetRow->addWidget(new SymbolLabel(QStringLiteral("chevron.down"), 8, OverlayStyle::white(0.5), m_presetButton));
    m_presetButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("presetDepthMenu"));
    connect(m_menu, &QMenu::aboutToShow, this, &StatusStrip::rebuildMenu);
    row->addWidget(m_presetButton);

    for (auto signal : {&AppModel::isClickThroughChanged, &AppModel::currentPresetChanged, &AppModel::currentDepthChanged,
                        &AppModel::isAutoDepthEnabledChanged, &AppModel::suggestedDepthChanged,
                        &AppModel::salaryGuidanceChanged})
        connect(&m_model, signal, this, &StatusStrip::refresh);
    connect(&m_transcription, &TranscriptionManager::isReconnectingChanged, this, &StatusStrip::refresh);
    refresh();
}

void StatusStrip::setErrors(const QStringList &errors)
{
    m_errors = errors;
    refresh();
}

void StatusStrip::refresh()
{
    m_clickThrough->setVisible(m_model.isClickThrough());
    m_reconnecting->setVisible(m_transcription.isReconnecting());

    m_issues->setVisible(!m_errors.isEmpty());
    m_issuesLabel->setText(StatusStripModel::issuesText(m_errors.size()));
    m_issuesCount->setText(QString::number(m_errors.size()));
    // Buttons whose label is a row of children are named after that label for assistive tools.
    m_issues->setAccessibleName(m_issuesLabel->text());
    m_issues->setToolTip(OverlayStyle::plainToolTip(StatusStripModel::issuesHelp(m_errors)));

    const CoachingPreset preset = m_model.currentPreset();
    const auto salary = StatusStripModel::salaryChip(preset, m_model.salaryGuidance());
    m_salary->setVisible(salary.has_value());
    m_salaryLabel->setText(salary.value_or(QString()));

    const auto suggestion = StatusStripModel::depthSuggestion(m_model.isAutoDepthEnabled(), m_model.suggestedDepth(),
                                                             m_model.currentDepth());
    m_depthChip->setVisible(suggestion.has_value());
    if (suggestion) {
        m_depthLabel->setText(StatusStripModel::depthSuggestionText(preset, *suggestion));
        m_depthButton->setAccessibleName(m_depthLabel->text());
        m_depthButton->setProperty("suggestedDepth", depthLevelValue(*suggestion));
        m_depthButton->adjustSize();
        m_depthChip->updateGeometry();
    }

    const DepthLevel depth = m_model.currentDepth();
    m_presetIcon->setVisible(StatusStripModel::isInterview(preset));
    refreshPresetLabel();
    m_presetButton->setAccessibleName(StatusStripModel::presetDepthText(preset, depth));
    m_presetButton->setToolTip(OverlayStyle::plainToolTip(StatusStripModel::presetDepthHelp(preset, depth)));
    // In snapshot mode the label stands alone: a click opens nothing.
    m_presetButton->setMenu(SnapshotMode::isOn(this) ? nullptr : m_menu);
    Q_EMIT contentChanged();
}

void StatusStrip::refreshPresetLabel()
{
    const CoachingPreset preset = m_model.currentPreset();
    const QString whole = StatusStripModel::presetDepthText(preset, m_model.currentDepth());
    if (m_presetNameCut <= 0 || !whole.startsWith(preset.name)) {
        m_presetLabel->setText(whole);
        return;
    }
    // The name keeps its first three letters at least, so it can still be told apart.
    constexpr int keptLetters = 3;
    const QFontMetricsF metrics(m_presetLabel->font());
    const QList<qsizetype> letters = GraphemeElision::boundaries(preset.name);
    const qreal least = letters.size() > keptLetters + 1
        ? metrics.horizontalAdvance(preset.name.left(letters.at(keptLetters)) + QChar(0x2026))
        : metrics.horizontalAdvance(preset.name);
    const qreal room = std::max(least, metrics.horizontalAdvance(preset.name) - m_presetNameCut);
    m_presetLabel->setText(GraphemeElision::elideRight(preset.name, metrics, room) + whole.mid(preset.name.size()));
}

void StatusStrip::setPresetNameCut(int pixels)
{
    pixels = std::max(pixels, 0);
    if (pixels == m_presetNameCut)
        return;
    m_presetNameCut = pixels;
    refreshPresetLabel();
    // Measured at once by the host, before the posted layout requests run.
    m_presetButton->layout()->invalidate();
    m_presetButton->updateGeometry();
    layout()->invalidate();
    updateGeometry();
}

void StatusStrip::setCondensed(int level)
{
    level = std::clamp(level, 0, maxCondensed);
    if (level == m_condensed)
        return;
    m_condensed = level;
    m_issuesLabel->setVisible(level < shortensChips);
    m_issuesCount->setVisible(level >= shortensChips);
    m_reconnectingLabel->setVisible(level < shortensChips);
    if (m_clickThroughKeycap)
        m_clickThroughKeycap->setVisible(level < dropsClickThroughKeycap);
    m_badge->setShowsLabel(level < dropsStatusWord);
    // The row's measurements are asked for at once, before the posted layout
    // requests run: drop what the layouts remember.
    for (QWidget *widget : {static_cast<QWidget *>(m_badge), static_cast<QWidget *>(m_issues), m_reconnecting,
                            static_cast<QWidget *>(m_clickThrough)}) {
        if (widget->layout())
            widget->layout()->invalidate();
        widget->updateGeometry();
    }
    layout()->invalidate();
    updateGeometry();
}

void StatusStrip::rebuildMenu()
{
    // Submenus belong to the menu: drop the previous ones with their actions.
    qDeleteAll(m_menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly));
    m_menu->clear();
    const CoachingPreset current = m_model.currentPreset();
    QMenu *presets = m_menu->addMenu(StatusStripModel::presetPickerTitle());
    auto *presetGroup = new QActionGroup(presets);
    for (const CoachingPreset &preset : CoachingPreset::builtins()) {
        QAction *action = presets->addAction(MenuText::literal(preset.name));
        action->setCheckable(true);
        action->setChecked(preset.id == current.id);
        presetGroup->addAction(action);
        const QString id = preset.id;
        connect(action, &QAction::triggered, this, [this, id] { m_model.setCurrentPreset(StatusStripModel::presetForChoice(id)); });
    }
    QMenu *details = m_menu->addMenu(StatusStripModel::detailPickerTitle());
    auto *detailGroup = new QActionGroup(details);
    for (DepthLevel level : allDepthLevels()) {
        QAction *action = details->addAction(MenuText::literal(current.label(level).full));
        action->setCheckable(true);
        action->setChecked(level == m_model.currentDepth());
        detailGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, level] { m_model.setCurrentDepth(level); });
    }
}
