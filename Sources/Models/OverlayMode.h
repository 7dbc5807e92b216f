#pragma once

#include <QString>

#include <optional>

// How the overlay shows: the small pill or the expanded panel. Stored in
// settings as its raw text.
enum class OverlayMode {
    pill,
    expanded,
};

// "pill" or "expanded".
QString overlayModeRawValue(OverlayMode mode);
// Case-sensitive; none for any other text.
std::optional<OverlayMode> overlayModeFromRawValue(const QString &raw);
