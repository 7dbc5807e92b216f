#pragma once

#include "MeetingRecord.h"

#include <QString>

#include <optional>

// A saved meeting as a Markdown file: the name proposed in the save dialog,
// the file's text, and the write itself.
class MeetingExport
{
public:
    MeetingExport() = delete;

    // Longest file name most Linux file systems accept, in bytes.
    static constexpr qsizetype MaxFileNameBytes = 255;

    // The title with every "/" and ":" replaced by "-", then ".md"; a title
    // too long for a file name is cut at a word boundary (FileNameCut) so
    // the whole name fits in 255 UTF-8 bytes. A blank title gives "Meeting.md"
    // (a bare ".md" would be a hidden file).
    static QString fileName(const QString &title);

    // "# title", "## Minutes" and "## Transcript", the texts exactly as
    // stored, joined by blank lines, with no line break added at the end.
    static QString text(const MeetingRecord &record);
};
