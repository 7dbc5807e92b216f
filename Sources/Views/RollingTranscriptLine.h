#pragma once

#include <QWidget>

// One transcript line in the pill: italic, right-aligned, cut at its start so
// the newest words stay visible, and faded out at both edges.
class RollingTranscriptLine : public QWidget
{
    Q_OBJECT

public:
    explicit RollingTranscriptLine(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // What fits the current width, as drawn.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};
