#include "PillCenterContent.h"

#include "AdvisoryRender.h"
#include "InlineMarks.h"
#include "TextTrim.h"
#include "TranscriptLineCap.h"
#include "TranscriptLineParts.h"

#include <QGuiApplication>

PillCenterContent PillCenterContent::evaluate(std::optional<AdvisoryMode> lastAdvisoryMode,
                                              const QString &advisoryText, const std::optional<QString> &lastLine)
{
    if (!lastAdvisoryMode || *lastAdvisoryMode == AdvisoryMode::whatShouldISay) {
        // The headline as the card shows it: the model's inline marks show as nothing.
        const QString headline = InlineMarks::plain(AdvisoryRender::parse(advisoryText).headline);
        if (!headline.isEmpty())
            return {Kind::headline, headline};
    }
    if (lastLine) {
        // The pill shows the newest words said: a line cut at its cap ends
        // in words, not in the note that says so.
        const QString text = TextTrim::whitespaceAndNewlines(
            TranscriptLineCap::spoken(TranscriptLineParts::parse(*lastLine).text));
        if (!text.isEmpty())
            return {Kind::transcript, text};
    }
    return {Kind::appName, appName()};
}

QString PillCenterContent::appName()
{
    static const QString name = [] {
        const QString display = QGuiApplication::applicationDisplayName();
        return display.isEmpty() ? QStringLiteral("Kelvrin") : display;
    }();
    return name;
}
