#pragma once

#include <QString>

// Text from data (a preset's label, a device, a speaker, a file name) shown on
// a menu item, button or check box. Qt reads "&" there as the mark of a
// keyboard mnemonic, so "Manager (team & process)" would lose its "&" and
// underline the "p": every "&" is doubled to show as itself.
class MenuText
{
public:
    MenuText() = delete;

    static QString literal(const QString &text);
};
