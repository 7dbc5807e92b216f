#pragma once

#include <QColor>

// Colours of the dark overlay, the status strip and the sign-in card.
class Theme
{
public:
    struct Palette
    {
        QColor primaryText;   // main text of the sign-in card
        QColor bodyText;      // body text of the overlay
        QColor secondaryText; // secondary text and captions
        QColor surface;       // card and panel backgrounds
        QColor surfaceStrong; // input fields, chips, small indicators
        QColor accent;        // buttons and links
    };

    static const Palette &dark();
};
