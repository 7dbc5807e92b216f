#pragma once

#include <QString>

// How the demo transcription marks questions: an utterance that starts with
// a question word gets a "?" (the recognizer itself writes no punctuation).
class DemoPunctuation
{
public:
    DemoPunctuation() = delete;

    static bool startsWithQuestionWord(const QString &utterance);
    // The trimmed utterance, with "?" added after a question word's utterance.
    static QString punctuate(const QString &utterance);
};
