#include "HotkeyTable.h"

namespace {

// Linux input-event codes of the key positions (linux/input-event-codes.h).
constexpr quint32 kKeyC = 46;
constexpr quint32 kKeyI = 23;
constexpr quint32 kKey7 = 8;
constexpr quint32 kKey8 = 9;
constexpr quint32 kKey9 = 10;
constexpr quint32 kKeyS = 31;
constexpr quint32 kKeyV = 47;
constexpr quint32 kKeyEnter = 28;
constexpr quint32 kKeyF = 33;
constexpr quint32 kKeyE = 18;
constexpr quint32 kKeyU = 22;

HotkeyBinding row(HotkeyAction action, const char *keyName, quint32 evdevCode, Qt::Key key, const char *commandName,
                  const char *description)
{
    HotkeyBinding binding;
    binding.id = static_cast<quint32>(action);
    binding.action = action;
    binding.keyName = QString::fromLatin1(keyName);
    binding.evdevCode = evdevCode;
    binding.sequence = QKeySequence(Qt::CTRL | Qt::ALT | key);
    binding.description = QString::fromUtf8(description);
    binding.commandName = QString::fromLatin1(commandName);
    return binding;
}

QList<HotkeyBinding> makeTable()
{
    return {
        row(HotkeyAction::ToggleOverlay, "C", kKeyC, Qt::Key_C, "toggle", "Show or hide the overlay"),
        row(HotkeyAction::InterviewToggle, "I", kKeyI, Qt::Key_I, "interview", "Switch interview mode"),
        row(HotkeyAction::DepthEngineer, "7", kKey7, Qt::Key_7, "depth-engineer", "Engineer detail"),
        row(HotkeyAction::DepthArchitect, "8", kKey8, Qt::Key_8, "depth-architect", "Architect detail"),
        row(HotkeyAction::DepthExecutive, "9", kKey9, Qt::Key_9, "depth-executive", "Executive detail"),
        row(HotkeyAction::Summary, "S", kKeyS, Qt::Key_S, "minutes", "Meeting minutes"),
        row(HotkeyAction::AskScreen, "V", kKeyV, Qt::Key_V, "ask-screen", "Ask about the screen"),
        row(HotkeyAction::WhatToSay, "Return", kKeyEnter, Qt::Key_Return, "ask", "What should I say?"),
        row(HotkeyAction::FollowUp, "F", kKeyF, Qt::Key_F, "follow-up", "Follow-up questions"),
        row(HotkeyAction::Panic, "E", kKeyE, Qt::Key_E, "panic", "Panic hide"),
        row(HotkeyAction::ClickThrough, "U", kKeyU, Qt::Key_U, "click-through", "Click-through overlay"),
    };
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
