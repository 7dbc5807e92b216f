#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Cleans an e-mail pasted from the clipboard down to its body: the header
// block at the top is skipped and a signature in the second half is cut.
class EmailBodyExtractor
{
public:
    EmailBodyExtractor() = delete;

    struct Result
    {
        // The cleaned body, trimmed; set when there is one.
        std::optional<QString> body;
        // The message for the sheet's error line otherwise.
        std::optional<QString> error;
    };

    // clipboard: none when the clipboard holds no text.
    static Result extract(const std::optional<QString> &clipboard);

    // Splits at every line break (LF, VT, FF, CR, NEL, LS, PS); CR LF is one break.
    static QStringList splitLines(const QString &text);

    static QString emptyClipboardMessage();
    static QString noContentMessage();
};
