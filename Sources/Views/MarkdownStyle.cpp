#include "MarkdownStyle.h"

MarkdownStyle MarkdownStyle::document()
{
    return {QColor(255, 255, 255), 15, true};
}

MarkdownStyle MarkdownStyle::detail()
{
    QColor text(255, 255, 255);
    text.setAlphaF(0.85f);
    return {text, 14, true};
}
