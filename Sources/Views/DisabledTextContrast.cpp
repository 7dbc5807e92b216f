#include "DisabledTextContrast.h"

#include <cmath>
#include <utility>

namespace {

double channel(double value)
{
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

QColor mixed(const QColor &from, const QColor &to, double share)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * share),
                            float(a.greenF() + (b.greenF() - a.greenF()) * share),
                            float(a.blueF() + (b.blueF() - a.blueF()) * share));
}

} // namespace

double DisabledTextContrast::ratio(const QColor &a, const QColor &b)
{
    double lighter = luminance(a);
    double darker = luminance(b);
    if (lighter < darker)
        std::swap(lighter, darker);
    return (lighter + 0.05) / (darker + 0.05);
}

QPalette DisabledTextContrast::readable(const QPalette &palette)
{
    QPalette result = palette;
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> roles[] = {
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::WindowText, QPalette::Window},
        {QPalette::Text, QPalette::Base},
    };
    for (const auto &[text, background] : roles) {
        const QColor back = palette.color(QPalette::Disabled, background);
        const QColor disabled = palette.color(QPalette::Disabled, text);
        const QColor enabled = palette.color(QPalette::Active, text);
        if (ratio(disabled, back) >= minimumRatio || ratio(enabled, back) < minimumRatio)
            continue;
        // The least step towards the enabled text that reads, so disabled
        // still looks dimmer than enabled.
        for (int step = 1; step <= 20; ++step) {
            const QColor candidate = mixed(disabled, enabled, step / 20.0);
            if (ratio(candidate, back) >= minimumRatio + 0.1 || step == 20) {
                result.setColor(QPalette::Disabled, text, candidate);
                break;
            }
        }
    }
    return result;
}
