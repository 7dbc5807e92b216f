#include "DocumentTextImport.h"

#include "DocxTextReader.h"
#include "HtmlTextReader.h"
#include "PdfTextReader.h"
#include "RegularFile.h"
#include "RtfTextReader.h"
#include "Utf8Text.h"

#include <QFileInfo>

namespace {

DocumentTextImport::FileText fromPdf(const QByteArray &bytes)
{
    DocumentTextImport::FileText result;
    const PdfTextReader::Result pdf = PdfTextReader::read(bytes);
    switch (pdf.kind) {
    case PdfTextReader::Result::Kind::text:
        result.text = pdf.text;
        break;
    case PdfTextReader::Result::Kind::noText:
        result.isScannedPdf = true;
        break;
    case PdfTextReader::Result::Kind::unreadable:
        break;
    case PdfTextReader::Result::Kind::readerUnavailable:
        result.readerError = pdf.error;
        break;
    }
    return result;
}

std::optional<QString> bySniffing(const QByteArray &bytes, bool *isScannedPdf, QString *readerError)
{
    switch (DocumentTextImport::sniff(bytes)) {
    case DocumentTextImport::Kind::pdf: {
        const auto result = fromPdf(bytes);
        if (isScannedPdf)
            *isScannedPdf = result.isScannedPdf;
        if (readerError)
            *readerError = result.readerError;
        return result.text;
    }
    case DocumentTextImport::Kind::docx:
        return DocxTextReader::read(bytes);
    case DocumentTextImport::Kind::rtf:
        return RtfTextReader::read(bytes);
    case DocumentTextImport::Kind::html:
        return HtmlTextReader::read(bytes);
    case DocumentTextImport::Kind::unknown:
        break;
    }
    return Utf8Text::decodeStrict(bytes);
}

} // namespace

DocumentTextImport::Kind DocumentTextImport::sniff(const QByteArray &bytes)
{
    if (PdfTextReader::looksLikePdf(bytes))
        return Kind::pdf;
    if (DocxTextReader::looksLikeZip(bytes))
        return Kind::docx;
    if (RtfTextReader::looksLikeRtf(bytes))
        return Kind::rtf;
    if (HtmlTextReader::looksLikeHtml(bytes))
        return Kind::html;
    return Kind::unknown;
}

QByteArray DocumentTextImport::charsetOf(const QString &contentType)
{
    const QStringList parts = contentType.split(QLatin1Char(';'));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString part = parts.at(i).trimmed();
        if (!part.startsWith(QLatin1String("charset="), Qt::CaseInsensitive))
            continue;
        QString value = part.mid(8).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        return value.trimmed().toLatin1();
    }
    return {};
}

DocumentTextImport::FileText DocumentTextImport::readFileContents(const QString &path)
{
    FileText result;
    const RegularFile::Result file = RegularFile::read(path, maxFileBytes);
    if (!file.bytes)
        return result;
    const QByteArray &bytes = *file.bytes;
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("pdf"))
        return fromPdf(bytes);
    if (extension == QLatin1String("docx"))
        result.text = DocxTextReader::read(bytes);
    else if (extension == QLatin1String("rtf"))
        result.text = RtfTextReader::read(bytes);
    else if (extension == QLatin1String("txt"))
        result.text = Utf8Text::decodeStrict(bytes);
    else
        result.text = bySniffing(bytes, &result.isScannedPdf, &result.readerError);
    return result;
}

std::optional<QString> DocumentTextImport::readDataContents(const QByteArray &bytes, const QUrl &url,
                                                          const QString &contentType, QString *readerError)
{
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    const QString type = contentType.toLower();
    if (type.contains(QLatin1String("pdf")) || extension == QLatin1String("pdf")) {
        const PdfTextReader::Result pdf = PdfTextReader::read(bytes);
        if (pdf.kind == PdfTextReader::Result::Kind::readerUnavailable && readerError)
            *readerError = pdf.error;
        if (pdf.kind == PdfTextReader::Result::Kind::unreadable
            || pdf.kind == PdfTextReader::Result::Kind::readerUnavailable)
            return std::nullopt;
        return pdf.kind == PdfTextReader::Result::Kind::text ? pdf.text : QString();
    }
    if (type.contains(QLatin1String("html")) || extension == QLatin1String("html")
        || extension == QLatin1String("htm"))
        return HtmlTextReader::read(bytes, charsetOf(contentType));
    if (type.contains(QLatin1String("rtf")) || extension == QLatin1String("rtf"))
        return RtfTextReader::read(bytes);
    if (extension == QLatin1String("docx") || type.contains(QLatin1String("wordprocessingml")))
        return DocxTextReader::read(bytes);
    return bySniffing(bytes, nullptr, readerError);
}
