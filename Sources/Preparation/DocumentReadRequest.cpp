#include "DocumentReadRequest.h"

#include <QDataStream>
#include <QIODevice>

namespace {

// Each message starts with its kind and the version of its layout, so a
// reader of another build refuses it rather than misreads it.
constexpr quint32 kRequestMagic = 0x4B524451; // "KRDQ"
constexpr quint32 kResultMagic = 0x4B524452; // "KRDR"
constexpr quint32 kVersion = 2;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;

bool isKnownSource(qint32 value)
{
    using Source = DocumentReadRequest::Source;
    return value == qint32(Source::file) || value == qint32(Source::download)
        || value == qint32(Source::knowledgeFile);
}

} // namespace

DocumentReadRequest DocumentReadRequest::file(const QString &path)
{
    DocumentReadRequest request;
    request.source = Source::file;
    request.path = path;
    return request;
}

DocumentReadRequest DocumentReadRequest::download(const QByteArray &bytes, const QUrl &url, const QString &contentType)
{
    DocumentReadRequest request;
    request.source = Source::download;
    request.bytes = bytes;
    request.url = url;
    request.contentType = contentType;
    return request;
}

DocumentReadRequest DocumentReadRequest::knowledgeFile(const QString &path)
{
    DocumentReadRequest request;
    request.source = Source::knowledgeFile;
    request.path = path;
    return request;
}

QByteArray DocumentReadRequest::encode(const ReadBudget &budget, const QStringList &moduleDirectories) const
{
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << kRequestMagic << kVersion << qint32(source) << path << bytes << url << contentType
        << qint64(budget.remaining().count()) << qint32(budget.maxPages()) << qint64(budget.maxTextChars())
        << moduleDirectories;
    return message;
}

std::optional<DocumentReadRequest::Decoded> DocumentReadRequest::decode(const QByteArray &message)
{
    QDataStream in(message);
    in.setVersion(kStreamVersion);
    quint32 magic = 0;
    quint32 version = 0;
    qint32 source = -1;
    Decoded decoded;
    qint64 timeout = 0;
    qint32 maxPages = 0;
    qint64 maxTextChars = 0;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != kRequestMagic || version != kVersion)
        return std::nullopt;
    DocumentReadRequest &request = decoded.request;
    in >> source >> request.path >> request.bytes >> request.url >> request.contentType >> timeout >> maxPages
        >> maxTextChars >> decoded.moduleDirectories;
    if (in.status() != QDataStream::Ok || !in.atEnd() || !isKnownSource(source) || timeout < 0 || maxPages < 0
        || maxTextChars < 0)
        return std::nullopt;
    request.source = Source(source);
    decoded.budget = ReadBudget(std::chrono::milliseconds(timeout), maxPages, maxTextChars);
    return decoded;
}

QByteArray DocumentReadRequest::encodeResult(const DocumentTextImport::FileText &result)
{
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << kResultMagic << kVersion << result.text.has_value() << result.text.value_or(QString())
        << result.isScannedPdf << result.isWebPage << result.readerError;
    return message;
}

std::optional<DocumentTextImport::FileText> DocumentReadRequest::decodeResult(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    quint32 magic = 0;
    quint32 version = 0;
    bool hasText = false;
    QString text;
    DocumentTextImport::FileText result;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != kResultMagic || version != kVersion)
        return std::nullopt;
    in >> hasText >> text >> result.isScannedPdf >> result.isWebPage >> result.readerError;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    if (hasText)
        result.text = std::move(text);
    return result;
}
