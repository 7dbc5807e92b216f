#include "KeyboardLayout.h"

#include <QPointer>

namespace {

QPointer<KeyboardLayout> &installed()
{
    static QPointer<KeyboardLayout> layout;
    return layout;
}

} // namespace

KeyboardLayout::KeyboardLayout(QObject *parent)
    : QObject(parent)
{
}

KeyboardLayout::~KeyboardLayout() = default;

KeyboardLayout *KeyboardLayout::current()
{
    return installed().data();
}

void KeyboardLayout::setCurrent(KeyboardLayout *layout)
{
    installed() = layout;
}
