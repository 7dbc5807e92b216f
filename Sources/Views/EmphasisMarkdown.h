#pragma once

#include <QString>

// Text written with inline marks (the coaching guidance of a detected
// question: "**" for emphasis, and the model's own marks) as Markdown for the
// safe renderer: the marks InlineMarks reads ("**bold**", "*italic*",
// `code`) show as what they mark, and every other character shows as
// written, whatever Markdown would make of it (the stars of "n*m", "a<b",
// "1. ", a link written out), because the text carries words from outside
// (the question as heard, the model's prediction). A blank line starts a
// paragraph; any other line end breaks the line.
class EmphasisMarkdown
{
public:
    EmphasisMarkdown() = delete;

    static QString fromText(const QString &text);
};
