#include "OverlayTexts.h"

#include "OverlayKeycaps.h"

using Action = OverlayKeycaps::Action;

namespace {

// "Meeting minutes (Ctrl+Alt+S)", or the name alone where the key does nothing.
QString withKeys(const QString &name, Action action)
{
    const QString keys = OverlayKeycaps::keys(action);
    return keys.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, keys);
}

} // namespace

QString OverlayTexts::pillCenterHelp()
{
    const QString keys = OverlayKeycaps::keys(Action::whatShouldISay);
    if (keys.isEmpty())
        return QStringLiteral("Click to expand");
    return QStringLiteral("Click to expand (%1 asks for the next line)").arg(keys);
}

QString OverlayTexts::pillHelp()
{
    return QStringLiteral("Drag to move \u00B7 click the message to expand");
}

QString OverlayTexts::hideHelp()
{
    return withKeys(QStringLiteral("Hide overlay"), Action::toggleOverlay);
}

QString OverlayTexts::followUpHelp()
{
    return withKeys(QStringLiteral("Follow-up questions"), Action::followUp);
}

QString OverlayTexts::minutesHelp()
{
    return withKeys(QStringLiteral("Meeting minutes"), Action::minutes);
}

QString OverlayTexts::askAboutScreenHelp()
{
    return withKeys(QStringLiteral("Ask about screen"), Action::askAboutScreen);
}

QString OverlayTexts::clickThroughHelp(bool trayAvailable)
{
    const QString keys = OverlayKeycaps::keys(Action::clickThrough);
    if (keys.isEmpty()) {
        return trayAvailable ? QStringLiteral("Click-through ON \u2014 clicks pass through the overlay. Turn it off "
                                              "with Click-Through Overlay in the tray menu.")
                             : QStringLiteral("Click-through ON \u2014 clicks pass through the overlay. Start "
                                              "Kelvrin again to make it clickable.");
    }
    return QStringLiteral("Click-through ON \u2014 clicks pass through the overlay. Press %1%2 to make it clickable "
                          "again.")
        .arg(keys, trayAvailable ? QStringLiteral(" (or use the tray menu)") : QString());
}

QString OverlayTexts::emptyHintLead()
{
    return OverlayKeycaps::keys(Action::whatShouldISay).isEmpty() ? QStringLiteral("Click “What should I say?”")
                                                                   : QStringLiteral("Press");
}

QString OverlayTexts::emptyHintTail()
{
    return QStringLiteral("when you want a suggestion");
}

QString OverlayTexts::emptyHintCaption()
{
    return QStringLiteral("Suggestions appear here \u2014 or ask anything in the field below.");
}
