#include "HeadlineSlot.h"

QString HeadlineSlot::title(Kind kind)
{
    switch (kind) {
    case Kind::sayThis:
        return QStringLiteral("SAY THIS");
    case Kind::questionDetected:
        return QStringLiteral("QUESTION DETECTED");
    case Kind::screenInsight:
        return QStringLiteral("SCREEN INSIGHT");
    }
    return {};
}
