#include "OverlayKeycaps.h"

namespace {

struct Binding
{
    OverlayKeycaps::Action action;
    const char16_t *keycap;
    const char16_t *keys;
};

// Ctrl+Alt stands where the design has Command+Shift.
constexpr Binding bindings[] = {
    {OverlayKeycaps::Action::whatShouldISay, u"Ctrl+Alt+\u21B5", u"Ctrl+Alt+Return"},
    {OverlayKeycaps::Action::followUp, u"Ctrl+Alt+F", u"Ctrl+Alt+F"},
    {OverlayKeycaps::Action::minutes, u"Ctrl+Alt+S", u"Ctrl+Alt+S"},
    {OverlayKeycaps::Action::askAboutScreen, u"Ctrl+Alt+V", u"Ctrl+Alt+V"},
    {OverlayKeycaps::Action::toggleOverlay, u"Ctrl+Alt+C", u"Ctrl+Alt+C"},
    {OverlayKeycaps::Action::clickThrough, u"Ctrl+Alt+U", u"Ctrl+Alt+U"},
    {OverlayKeycaps::Action::collapse, u"Esc", u"Esc"},
};

const Binding &binding(OverlayKeycaps::Action action)
{
    for (const Binding &entry : bindings) {
        if (entry.action == action)
            return entry;
    }
    return bindings[0];
}

} // namespace

QString OverlayKeycaps::keycap(Action action)
{
    return QString::fromUtf16(binding(action).keycap);
}

QString OverlayKeycaps::keys(Action action)
{
    return QString::fromUtf16(binding(action).keys);
}
