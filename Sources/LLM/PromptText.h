#pragma once

#include <QString>
#include <QStringView>

// Cuts in user-perceived characters for the texts that go into prompts, with a
// fast path: where the code units around a cut are all below U+0300 (no
// combining marks, surrogates, joiners or prepended marks) and hold no CR LF
// pair, each unit is one character and no grapheme walk is needed. Results
// always equal those of TextMetrics.
class PromptText
{
public:
    // Whether the text has more than `limit` characters.
    static bool exceeds(QStringView text, qsizetype limit);
    // The first / last `count` characters (the whole text when it has fewer).
    static QString prefix(QStringView text, qsizetype count);
    static QString suffix(QStringView text, qsizetype count);

private:
    static bool isSimpleRange(QStringView text, qsizetype begin, qsizetype end);
};
