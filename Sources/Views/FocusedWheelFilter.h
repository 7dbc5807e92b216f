#pragma once

#include <QObject>

// In a scrolling page, a value widget (list box, spin box, slider) takes the
// wheel only while it has the focus: otherwise the wheel scrolls the page it
// sits in, as the pointer passes over it, instead of changing the value (the
// microphone in Settings). One filter on the application sees every widget.
class FocusedWheelFilter : public QObject
{
    Q_OBJECT

public:
    // Installs the application's one filter (once; later calls do nothing).
    static void ensureInstalled();

    // Whether `widget` is a value widget that the wheel must pass by.
    static bool passesWheelOn(const QObject *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
