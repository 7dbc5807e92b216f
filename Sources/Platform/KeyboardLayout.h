#pragma once

#include <QObject>
#include <QString>

// What the keyboard layout in use puts on each key position. The hot keys are
// bound by position (a Linux input-event code), so that they stay under the
// same fingers on every layout; what the app shows for a key is the symbol
// the current layout types there.
class KeyboardLayout : public QObject
{
    Q_OBJECT

public:
    explicit KeyboardLayout(QObject *parent = nullptr);
    ~KeyboardLayout() override;

    // The key as its cap shows it in the current layout and group: a letter
    // in upper case ("E", "У"), another character as typed (".", "è"), a key
    // without one by its name ("Return"). Empty when the position is unknown.
    virtual QString keyLabel(quint32 evdevCode) const = 0;
    // The key's symbol by its XKB name ("e", "period", "Return"), as
    // desktops' shortcut settings name keys; empty when unknown.
    virtual QString keysymName(quint32 evdevCode) const = 0;

    // The layout the app's texts follow; none (US key names) until set.
    static KeyboardLayout *current();
    static void setCurrent(KeyboardLayout *layout);

Q_SIGNALS:
    // The layout or its current group changed: labels may differ now.
    void changed();
};
