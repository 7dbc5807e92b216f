#pragma once

#include "HotkeyNames.h"

#include <QObject>

#include <functional>

class HotkeyReach;

// The hot keys that no desktop binds for the app, heard while one of the
// app's own windows has the focus: where the desktop gives apps no global
// keys, these still work in the overlay, Settings and every other window of
// the app, as the app says they do. Matched by key position, as the global
// grabs are. Keys that work everywhere are left to their own way in.
class AppWindowHotkeys : public QObject
{
    Q_OBJECT

public:
    AppWindowHotkeys(const HotkeyReach &reach, std::function<void(HotkeyAction)> run, QObject *parent = nullptr);
    ~AppWindowHotkeys() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const HotkeyReach &m_reach;
    std::function<void(HotkeyAction)> m_run;
};
