#pragma once

#include <QLabel>

// A plain-text label that wraps at words and, where a word is wider than the
// label (a hash, a long identifier), inside the word: its longest word never
// widens the row it stands in. Its text stays as given.
class WrappingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit WrappingLabel(const QString &text = QString(), QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
