#pragma once

#include "AdvisoryMode.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the pill's centre shows: the current answer's headline, else the last
// thing said in the call, else the application's name.
struct PillCenterContent
{
    enum class Kind {
        headline,
        transcript,
        appName,
    };

    Kind kind = Kind::appName;
    QString text;

    bool operator==(const PillCenterContent &) const = default;

    // `lastLine` is the newest transcript line, none for an empty transcript.
    static PillCenterContent evaluate(std::optional<AdvisoryMode> lastAdvisoryMode, const QString &advisoryText,
                                      const std::optional<QString> &lastLine);

    // The application's display name, read once per process; "Kelvrin" when it has none.
    static QString appName();
};
