#pragma once

#include <QAbstractButton>

// A borderless symbol button of the panel's header: white at 30 %, 60 % while
// the pointer is over it.
class ChromeIconButton : public QAbstractButton
{
    Q_OBJECT

public:
    ChromeIconButton(const QString &systemName, const QString &helpText, QWidget *parent = nullptr);

    QString systemName() const { return m_systemName; }
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_systemName;
    bool m_hovered = false;
};
