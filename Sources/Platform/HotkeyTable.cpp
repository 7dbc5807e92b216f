#include "HotkeyTable.h"

namespace {

// The key with Ctrl+Alt, from its US key cap: a letter's or digit's Qt key
// is its upper-case character.
QKeySequence sequenceOf(const HotkeyName &name)
{
    const std::string_view keyName = name.keyName;
    const int key = keyName == "Return" ? int(Qt::Key_Return) : int(keyName.front());
    return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(key));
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
        binding.sequence = sequenceOf(name);
        binding.description = QString::fromUtf8(name.description);
        binding.commandName = QString::fromLatin1(name.commandName);
        table.append(binding);
    }
    return table;
}

} // namespace

QString HotkeyBinding::keycap() const
{
    return QStringLiteral("Ctrl+Alt+") + keyName;
}

QString HotkeyBinding::portalTrigger() const
{
    // Letters and digits are written as their lower-case key names; other
    // keys by their name.
    const QString key = keyName.size() == 1 ? keyName.toLower() : keyName;
    return QStringLiteral("CTRL+ALT+") + key;
}

QString HotkeyBinding::desktopAccelerator() const
{
    const QString key = keyName.size() == 1 ? keyName.toLower() : keyName;
    return QStringLiteral("<Control><Alt>") + key;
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
