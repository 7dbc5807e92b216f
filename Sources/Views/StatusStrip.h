#pragma once

#include <QStringList>
#include <QWidget>

class AdvisoryManager;
class AppModel;
class AudioCaptureManager;
class ClickThroughIndicator;
class FitOrVanish;
class OverlayViewModel;
class QLabel;
class QMenu;
class QPushButton;
class StatusBadge;
class SymbolLabel;
class TranscriptionManager;

// The row at the top of the expanded panel: the session badge, the
// click-through indicator, the reconnecting chip and the issues button on the
// left; the salary chip, the depth suggestion and the preset and depth menu
// on the right.
class StatusStrip : public QWidget
{
    Q_OBJECT

public:
    StatusStrip(AppModel &model, AudioCaptureManager &audio, TranscriptionManager &transcription,
                AdvisoryManager &advisory, OverlayViewModel &view, QWidget *parent = nullptr);

    // The host's current problems, in its order.
    void setErrors(const QStringList &errors);
    QMenu *presetMenu() const { return m_menu; }

    // How much the strip gives way when its row is short of room, one step at
    // a time, the session word last: each level takes the ones below it too.
    // The salary range and the preset and depth label never shorten; the
    // depth suggestion vanishes on its own.
    static constexpr int shortensChips = 1; // the issues chip to its count, the reconnecting chip to its spinner
    static constexpr int dropsClickThroughKeycap = 2;
    static constexpr int dropsStatusWord = 3;
    static constexpr int maxCondensed = dropsStatusWord;
    void setCondensed(int level);
    int condensed() const { return m_condensed; }

    // Before any of that, a host short of room may take up to this many
    // pixels from the preset's name, which then ends in "…" (it keeps its
    // first letters; the depth stays whole, and the tooltip and the
    // accessible name keep the whole label). 0 shows the name whole.
    void setPresetNameCut(int pixels);
    int presetNameCut() const { return m_presetNameCut; }

Q_SIGNALS:
    // Something shown changed, so the width the strip needs may have too.
    void contentChanged();

private:
    void refresh();
    void refreshPresetLabel();
    void rebuildMenu();

    AppModel &m_model;
    TranscriptionManager &m_transcription;
    OverlayViewModel &m_view;
    QStringList m_errors;
    StatusBadge *m_badge;
    ClickThroughIndicator *m_clickThrough;
    QWidget *m_reconnecting;
    QPushButton *m_issues;
    QLabel *m_issuesLabel;
    QLabel *m_issuesCount;
    QLabel *m_reconnectingLabel;
    QWidget *m_clickThroughKeycap;
    int m_condensed = 0;
    int m_presetNameCut = 0;
    QWidget *m_salary;
    QLabel *m_salaryLabel;
    FitOrVanish *m_depthChip;
    QPushButton *m_depthButton;
    QLabel *m_depthLabel;
    QPushButton *m_presetButton;
    SymbolLabel *m_presetIcon;
    QLabel *m_presetLabel;
    QMenu *m_menu;
};
