#pragma once

#include "KeyboardLayout.h"

#include <QByteArray>

#include <memory>

// The X server's keyboard layout, read with xkbcommon over a connection of
// its own (the toolkit's connection stays untouched): the keymap of the core
// keyboard and its current group. A new keymap (setxkbmap, a desktop's layout
// switch, a keyboard plugged in) or another group is followed as the server
// announces it.
class XkbKeyboardLayout final : public KeyboardLayout
{
    Q_OBJECT

public:
    // The display to read; the one of $DISPLAY when empty.
    explicit XkbKeyboardLayout(const QByteArray &displayName = {}, QObject *parent = nullptr);
    ~XkbKeyboardLayout() override;

    // Whether the server's keymap could be read.
    bool isConnected() const;

    QString keyLabel(quint32 evdevCode) const override;
    QString keysymName(quint32 evdevCode) const override;

private:
    void readEvents();
    // Reads the keymap and the group anew; true when that worked.
    bool reloadKeymap();

    struct Private;
    std::unique_ptr<Private> d;
};
