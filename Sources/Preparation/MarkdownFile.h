#pragma once

#include <QString>

#include <optional>

// Writes an export where the user chose: UTF-8, atomically (a reader never
// sees half a file, and a failed write leaves any earlier file untouched).
class MarkdownFile
{
public:
    MarkdownFile() = delete;

    // None once the whole text is written and committed; else why not, for
    // the user (nothing at the path has changed then).
    static std::optional<QString> writeAtomically(const QString &path, const QString &text);
};
