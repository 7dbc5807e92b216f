#pragma once

#include <QLabel>

#include <memory>

class ShownText;

// One line of plain text from outside, set already shortened to the label's
// width (GraphemeElision), and drawn as ShownText: its emoji from pictures
// made once, so a paint never decodes the emoji font's pictures. Its size
// hint is one line of its font.
class OneLineLabel : public QLabel
{
    Q_OBJECT

public:
    explicit OneLineLabel(QWidget *parent = nullptr);
    ~OneLineLabel() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const ShownText &shown() const;

    mutable std::unique_ptr<ShownText> m_shown;
};
