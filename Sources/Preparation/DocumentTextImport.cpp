#include "DocumentTextImport.h"

#include "DocxTextReader.h"
#include "HtmlTextReader.h"
#include "PdfTextReader.h"
#include "RegularFile.h"
#include "RtfTextReader.h"
#include "Utf8Text.h"

#include <QFileInfo>

namespace {

DocumentTextImport::FileText fromPdf(const QByteArray &bytes, const ReadBudget &budget)
{
    DocumentTextImport::FileText result;
    const PdfTextReader::Result pdf = PdfTextReader::read(bytes, budget);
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
    case PdfTextReader::Result::Kind::stopped:
        result.readerError = pdf.error;
        break;
    }
    return result;
}

std::optional<QString> fromHtml(const QByteArray &bytes, const QByteArray &charset, const ReadBudget &budget,
                                QString *readerError)
{
    const HtmlTextReader::Result html = HtmlTextReader::readBounded(bytes, charset, budget);
    if (html.stop == ReadBudget::Stop::none)
        return html.text;
    if (readerError)
        *readerError = budget.failureText(html.stop);
    return std::nullopt;
}

// Contents whose type nothing declares. A reader that fails on what only
// looked like its format (a note that mentions "%PDF-", text starting with
// "{\rtf") leaves the contents to be read as UTF-8 text.
std::optional<QString> bySniffing(const QByteArray &bytes, const ReadBudget &budget, bool *isScannedPdf,
                                  QString *readerError)
{
    std::optional<QString> text;
    switch (DocumentTextImport::sniff(bytes)) {
    case DocumentTextImport::Kind::pdf: {
        const auto result = fromPdf(bytes, budget);
        if (result.text || result.isScannedPdf) {
            if (isScannedPdf)
                *isScannedPdf = result.isScannedPdf;
            return result.text;
        }
        if (auto plain = Utf8Text::decodeStrict(bytes))
            return plain;
        if (readerError)
            *readerError = result.readerError;
        return std::nullopt;
    }
    case DocumentTextImport::Kind::docx:
        text = DocxTextReader::read(bytes);
        break;
    case DocumentTextImport::Kind::rtf:
        text = RtfTextReader::read(bytes);
        break;
    case DocumentTextImport::Kind::html:
        return fromHtml(bytes, QByteArray(), budget, readerError);
    case DocumentTextImport::Kind::unknown:
        break;
    }
    if (text)
        return text;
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

DocumentTextImport::FileText DocumentTextImport::readFileContents(const QString &path, const ReadBudget &budget)
{
    FileText result;
    const RegularFile::Result file = RegularFile::read(path, maxFileBytes);
    if (!file.bytes)
        return result;
    const QByteArray &bytes = *file.bytes;
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("pdf"))
        return fromPdf(bytes, budget);
    if (extension == QLatin1String("docx"))
        result.text = DocxTextReader::read(bytes);
    else if (extension == QLatin1String("rtf"))
        result.text = RtfTextReader::read(bytes);
    else if (extension == QLatin1String("txt"))
        result.text = Utf8Text::decodeStrict(bytes);
    else
        result.text = bySniffing(bytes, budget, &result.isScannedPdf, &result.readerError);
    return result;
}

std::optional<QString> DocumentTextImport::readDataContents(const QByteArray &bytes, const QUrl &url,
                                                          const QString &contentType, QString *readerError,
                                                          const ReadBudget &budget)
{
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    const QString type = contentType.toLower();
    if (type.contains(QLatin1String("pdf")) || extension == QLatin1String("pdf")) {
        const PdfTextReader::Result pdf = PdfTextReader::read(bytes, budget);
        if ((pdf.kind == PdfTextReader::Result::Kind::readerUnavailable
             || pdf.kind == PdfTextReader::Result::Kind::stopped)
            && readerError)
            *readerError = pdf.error;
        if (pdf.kind == PdfTextReader::Result::Kind::unreadable
            || pdf.kind == PdfTextReader::Result::Kind::readerUnavailable
            || pdf.kind == PdfTextReader::Result::Kind::stopped)
            return std::nullopt;
        return pdf.kind == PdfTextReader::Result::Kind::text ? pdf.text : QString();
    }
    if (type.contains(QLatin1String("html")) || extension == QLatin1String("html")
        || extension == QLatin1String("htm"))
        return fromHtml(bytes, charsetOf(contentType), budget, readerError);
    if (type.contains(QLatin1String("rtf")) || extension == QLatin1String("rtf"))
        return RtfTextReader::read(bytes);
    if (extension == QLatin1String("docx") || type.contains(QLatin1String("wordprocessingml")))
        return DocxTextReader::read(bytes);
    // Declared text is text, whatever it mentions.
    if (type.trimmed().startsWith(QLatin1String("text/")))
        return Utf8Text::decodeStrict(bytes);
    return bySniffing(bytes, budget, nullptr, readerError);
}
