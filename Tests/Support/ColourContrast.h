#pragma once

#include <QImage>
#include <QRgb>

// Contrast between colours as readers see it (the WCAG relative-luminance
// ratio, 1 to 21): text reads from 4.5, a graphic stands out from 3.
namespace ColourContrast {

double ratio(QRgb a, QRgb b);

// The pixel of `image` that stands out most from `background` (text: its ink).
QRgb strongest(const QImage &image, QRgb background);

// The colour most pixels of `image` have (a button: its face).
QRgb commonest(const QImage &image);

} // namespace ColourContrast
