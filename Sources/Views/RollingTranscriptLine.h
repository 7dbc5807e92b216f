#pragma once

#include <QWidget>

#include <memory>

class ShownText;

// One transcript line in the pill: italic, right-aligned, cut at its start so
// the newest words stay visible, and faded out at both edges. Only the end of
// the line that shows is measured and laid out (GraphemeElision), once per
// text and width, and drawn as ShownText (emoji from pictures).
class RollingTranscriptLine : public QWidget
{
    Q_OBJECT

public:
    explicit RollingTranscriptLine(QWidget *parent = nullptr);
    ~RollingTranscriptLine() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    // What fits the current width, as drawn.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const ShownText &shown() const;

    QString m_text;
    // What shows at the width it was cut for.
    mutable std::unique_ptr<ShownText> m_shown;
    mutable int m_shownWidth = -1;
};
