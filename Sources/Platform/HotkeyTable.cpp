#include "HotkeyTable.h"

#include "KeyboardLayout.h"

namespace {

// The Qt key of a key label: a character's key is its upper-case form
// (Qt::Key_E, Qt::Key_Period), another key's is looked up by its name.
std::optional<Qt::Key> qtKeyOf(const QString &label)
{
    if (label == QLatin1String("Return"))
        return Qt::Key_Return;
    const QList<uint> characters = label.toUcs4();
    if (characters.size() == 1)
        return Qt::Key(QChar::toUpper(characters.front()));
    const QKeySequence named = QKeySequence::fromString(label, QKeySequence::PortableText);
    if (named.count() == 1 && named[0].keyboardModifiers() == Qt::NoModifier)
        return named[0].key();
    return std::nullopt;
}

QList<HotkeyBinding> makeTable()
{
    QList<HotkeyBinding> table;
    for (const HotkeyName &name : HotkeyNames::all()) {
        HotkeyBinding binding;
        binding.id = static_cast<quint32>(name.action);
        binding.action = name.action;
        binding.keyName = QString::fromLatin1(name.keyName);
        binding.evdevCode = name.evdevCode;
        binding.description = QString::fromUtf8(name.description);
        binding.commandName = QString::fromLatin1(name.commandName);
        table.append(binding);
    }
    return table;
}

} // namespace

QString HotkeyBinding::keyLabel() const
{
    if (const KeyboardLayout *layout = KeyboardLayout::current()) {
        const QString label = layout->keyLabel(evdevCode);
        if (!label.isEmpty())
            return label;
    }
    return keyName;
}

QString HotkeyBinding::keycap() const
{
    return QStringLiteral("Ctrl+Alt+") + keyLabel();
}

QKeySequence HotkeyBinding::shortcut() const
{
    const std::optional<Qt::Key> key = qtKeyOf(keyLabel());
    return QKeySequence(Qt::CTRL | Qt::ALT | key.value_or(*qtKeyOf(keyName)));
}

namespace {

// The symbol the current layout puts on the key by its XKB name; on a US
// keyboard a letter's or digit's name is its lower-case form.
QString keysymNameOf(const HotkeyBinding &binding)
{
    if (const KeyboardLayout *layout = KeyboardLayout::current()) {
        const QString name = layout->keysymName(binding.evdevCode);
        if (!name.isEmpty())
            return name;
    }
    return binding.keyName.size() == 1 ? binding.keyName.toLower() : binding.keyName;
}

} // namespace

QString HotkeyBinding::portalTrigger() const
{
    return QStringLiteral("CTRL+ALT+") + keysymNameOf(*this);
}

QString HotkeyBinding::desktopAccelerator() const
{
    return QStringLiteral("<Control><Alt>") + keysymNameOf(*this);
}

const QList<HotkeyBinding> &HotkeyTable::bindings()
{
    static const QList<HotkeyBinding> table = makeTable();
    return table;
}

std::optional<HotkeyBinding> HotkeyTable::byId(quint32 id)
{
    for (const HotkeyBinding &binding : bindings()) {
        if (binding.id == id)
            return binding;
    }
    return std::nullopt;
}

HotkeyBinding HotkeyTable::forAction(HotkeyAction action)
{
    return *byId(static_cast<quint32>(action));
}

std::optional<HotkeyBinding> HotkeyTable::byCommandName(QStringView name)
{
    for (const HotkeyBinding &binding : bindings()) {
        if (binding.commandName == name)
            return binding;
    }
    return std::nullopt;
}

QString HotkeyTable::keycap(HotkeyAction action)
{
    return forAction(action).keycap();
}

QKeySequence HotkeyTable::settingsShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Comma);
}

QKeySequence HotkeyTable::quitShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Q);
}

QString HotkeyTable::settingsKeycap()
{
    return QStringLiteral("Ctrl+,");
}

QString HotkeyTable::quitKeycap()
{
    return QStringLiteral("Ctrl+Q");
}
