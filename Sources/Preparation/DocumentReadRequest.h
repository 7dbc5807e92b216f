#pragma once

#include "DocumentTextImport.h"
#include "ReadBudget.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// What one document read is to read, in a form that crosses to the reader
// process (DocumentReadJob) and back: the request with its budget and the
// module folders the reader loads the PDF module from, then the result.
// A message that ends early, or carries anything else, does not decode.
struct DocumentReadRequest
{
    enum class Source : qint32 {
        // A picked file, read as DocumentTextImport::readFileContents reads it.
        file,
        // Downloaded bytes, as DocumentTextImport::readDataContents reads them.
        download,
        // A file for the knowledge base (KnowledgeImport::readFile).
        knowledgeFile,
    };

    Source source = Source::file;
    // file, knowledgeFile: the path.
    QString path;
    // download: the body, where it came from and its declared type.
    QByteArray bytes;
    QUrl url;
    QString contentType;

    static DocumentReadRequest file(const QString &path);
    static DocumentReadRequest download(const QByteArray &bytes, const QUrl &url, const QString &contentType);
    static DocumentReadRequest knowledgeFile(const QString &path);

    // What the reader is sent: the request and its budget as it stands (the
    // time left, the page and text caps).
    QByteArray encode(const ReadBudget &budget, const QStringList &moduleDirectories) const;

    struct Decoded;
    // None when the bytes are not one whole message.
    static std::optional<Decoded> decode(const QByteArray &message);

    static QByteArray encodeResult(const DocumentTextImport::FileText &result);
    static std::optional<DocumentTextImport::FileText> decodeResult(const QByteArray &bytes);
};

struct DocumentReadRequest::Decoded
{
    DocumentReadRequest request;
    ReadBudget budget;
    QStringList moduleDirectories;
};
