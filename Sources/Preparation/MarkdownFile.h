#pragma once

#include <QString>

// Writes an export where the user chose: UTF-8, atomically (a reader never
// sees half a file, and a failed write leaves any earlier file untouched).
class MarkdownFile
{
public:
    MarkdownFile() = delete;

    // Whether the whole text was written and committed.
    static bool writeAtomically(const QString &path, const QString &text);
};
