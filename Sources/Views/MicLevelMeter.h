#pragma once

#include <QWidget>

// The microphone level as a 10 px bar over a track, as wide as it is given.
class MicLevelMeter : public QWidget
{
    Q_OBJECT

public:
    explicit MicLevelMeter(QWidget *parent = nullptr);

    float level() const { return m_level; }
    void setLevel(float level);
    // The bar's width at the current size.
    int barWidth() const;
    bool isActive() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float m_level = 0;
};
