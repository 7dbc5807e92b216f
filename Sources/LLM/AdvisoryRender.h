#pragma once

#include "AdvisoryMode.h"

#include <QString>
#include <QStringList>

#include <optional>

// An advice answer split into its glanceable parts: a one-line headline, at
// most three bullets and the remaining detail. The overlay shows the headline
// large; the copy command puts the plain parts on the clipboard.
class AdvisoryRender
{
public:
    QString headline;
    QStringList bullets;
    QString detail;

    bool operator==(const AdvisoryRender &other) const = default;

    // The headline is the first line as written, without its leading "#"s
    // and every "**"; a line that shows no words as Markdown (marks alone, a
    // rule, an empty item, a line-break tag) gives way to the next. The
    // bullets and the detail follow it.
    static AdvisoryRender parse(const QString &text);

    // Splits a headline of more than 200 characters into a shorter headline and
    // a detail, when the answer has neither bullets nor detail.
    AdvisoryRender spillingLongHeadline() const;

    // The headline of the first finished sentence or line of an answer that is
    // still streaming; none while the first sentence is still open.
    static std::optional<QString> settledHeadlinePrefix(const QString &text);

    // Whether the answer is a document (minutes, follow-ups, insights, code)
    // that is rendered as Markdown rather than as headline and bullets.
    static bool isDocument(const QString &text, std::optional<AdvisoryMode> mode);

    // Plain text for the clipboard: glanceable answers as headline, "- "
    // bullets and detail; documents unchanged.
    static QString copyText(const QString &raw, std::optional<AdvisoryMode> mode);
};
