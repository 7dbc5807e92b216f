#pragma once

class QWidget;

// The snapshot flag of the overlay's widgets: set on a host widget, it holds
// for everything inside it. With it on, the overlay draws deterministically
// (opaque backings, fixed sizes, no scrolling, no animation).
class SnapshotMode
{
public:
    SnapshotMode() = delete;

    static void set(QWidget *host, bool on);
    // Whether the widget or one of its ancestors has it on.
    static bool isOn(const QWidget *widget);
};
