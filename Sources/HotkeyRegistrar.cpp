#include "HotkeyRegistrar.h"

#include "HotkeyTable.h"

std::optional<QString> HotkeyRegistrar::panicHotkeyWarning() const
{
    if (!registrationFailures().contains(PanicHotkeyId))
        return std::nullopt;
    return panicKeyTakenText();
}

QString HotkeyRegistrar::panicKeyTakenText()
{
    return QStringLiteral("Panic hide (%1) could not be registered — another app is using that shortcut. Use the "
                          "Panic Hide item in the tray or overlay menu, or quit the other app and relaunch Kelvrin.")
        .arg(HotkeyTable::keycap(HotkeyAction::Panic));
}

QString HotkeyRegistrar::panicKeyUnsupportedText()
{
    return QStringLiteral("Panic hide (%1) is not available — this desktop offers no global shortcuts. Use the "
                          "Panic Hide item in the tray or overlay menu.")
        .arg(HotkeyTable::keycap(HotkeyAction::Panic));
}
