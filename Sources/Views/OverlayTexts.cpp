#include "OverlayTexts.h"

#include "OverlayKeycaps.h"

using Action = OverlayKeycaps::Action;

QString OverlayTexts::pillCenterHelp()
{
    return QStringLiteral("Click to expand (%1 asks for the next line)").arg(OverlayKeycaps::keys(Action::whatShouldISay));
}

QString OverlayTexts::pillHelp()
{
    return QStringLiteral("Drag to move \u00B7 click the message to expand");
}

QString OverlayTexts::hideHelp()
{
    return QStringLiteral("Hide overlay (%1)").arg(OverlayKeycaps::keys(Action::toggleOverlay));
}

QString OverlayTexts::followUpHelp()
{
    return QStringLiteral("Follow-up questions (%1)").arg(OverlayKeycaps::keys(Action::followUp));
}

QString OverlayTexts::minutesHelp()
{
    return QStringLiteral("Meeting minutes (%1)").arg(OverlayKeycaps::keys(Action::minutes));
}

QString OverlayTexts::askAboutScreenHelp()
{
    return QStringLiteral("Ask about screen (%1)").arg(OverlayKeycaps::keys(Action::askAboutScreen));
}

QString OverlayTexts::clickThroughHelp(bool trayAvailable)
{
    return QStringLiteral("Click-through ON \u2014 clicks pass through the overlay. Press %1%2 to make it clickable "
                          "again.")
        .arg(OverlayKeycaps::keys(Action::clickThrough),
             trayAvailable ? QStringLiteral(" (or use the tray menu)") : QString());
}

QString OverlayTexts::emptyHintLead()
{
    return QStringLiteral("Press");
}

QString OverlayTexts::emptyHintTail()
{
    return QStringLiteral("when you want a suggestion");
}

QString OverlayTexts::emptyHintCaption()
{
    return QStringLiteral("Suggestions appear here \u2014 or ask anything in the field below.");
}
