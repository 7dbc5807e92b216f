#pragma once

#include <QAbstractButton>

#include <optional>

// A borderless symbol button of the input row, with an optional keycap beside
// the symbol: white at 70 %, 100 % with a faint backing while hovered, 30 %
// and inert while disabled.
class IconActionButton : public QAbstractButton
{
    Q_OBJECT

public:
    IconActionButton(const QString &systemName, std::optional<QString> keycap, const QString &helpText,
                     QWidget *parent = nullptr);

    QString systemName() const { return m_systemName; }
    std::optional<QString> keycap() const { return m_keycap; }
    // A new keycap (the layout changed) and the tooltip naming it.
    void setKeycap(std::optional<QString> keycap, const QString &helpText);
    // A row short of room may drop the keycap; the tooltip still names the keys.
    void setShowsKeycap(bool shows);
    bool showsKeycap() const { return m_keycap && m_showsKeycap; }
    bool isHovered() const { return m_hovered; }
    // The opacity of the symbol and keycap in the current state.
    qreal contentOpacity() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QFont keycapFont() const;

    QString m_systemName;
    std::optional<QString> m_keycap;
    bool m_hovered = false;
    bool m_showsKeycap = true;
};
