#pragma once

#include <QString>

class KnowledgeService;

// Adds one of the user's own files to the knowledge base that advice draws
// on: a PDF's text layer, or any other file as UTF-8 text. Returns the line
// the advice text shows afterwards (success, or why nothing was added).
class KnowledgeImport
{
public:
    KnowledgeImport() = delete;

    static constexpr qint64 maximumFileSize = 20 * 1024 * 1024;

    static QString importFile(const QString &path, KnowledgeService &knowledge);

    // The document's title: the file name without its last extension.
    static QString titleFor(const QString &path);
    static QString addedText(const QString &title);
    static QString noTextText(const QString &title);
    static QString tooLargeText(const QString &title);
    static QString notSavedText(const QString &title);
};
