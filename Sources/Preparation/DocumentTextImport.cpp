#include "DocumentTextImport.h"

#include "DocxTextReader.h"
#include "EditorTextShape.h"
#include "HtmlTextReader.h"
#include "MimeHtmlPart.h"
#include "PdfTextReader.h"
#include "RegularFile.h"
#include "RtfTextReader.h"
#include "TextCodecs.h"
#include "TextFileDecoder.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace {

// A read that either has the whole text or says which limit stopped it.
struct BoundedText
{
    std::optional<QString> text;
    ReadBudget::Stop stop = ReadBudget::Stop::none;
};

BoundedText fromPlainText(const QByteArray &bytes, const ReadBudget &budget)
{
    const TextFileDecoder::Result decoded = TextFileDecoder::decode(bytes, budget.maxTextChars());
    return {decoded.text, decoded.stop};
}

BoundedText fromDocx(const QByteArray &bytes, const ReadBudget &budget)
{
    const DocxTextReader::Result docx = DocxTextReader::readBounded(bytes, budget);
    return {docx.text, docx.stop};
}

BoundedText fromRtf(const QByteArray &bytes, const ReadBudget &budget)
{
    const RtfTextReader::Result rtf = RtfTextReader::readBounded(bytes, budget);
    return {rtf.text, rtf.stop};
}

BoundedText fromHtml(const QByteArray &bytes, const QByteArray &charset, const ReadBudget &budget)
{
    const HtmlTextReader::Result html = HtmlTextReader::readBounded(bytes, charset, budget);
    if (html.stop == ReadBudget::Stop::none)
        return {html.text, ReadBudget::Stop::none};
    return {std::nullopt, html.stop};
}

// A page saved as one file (MHTML): the page it holds, read as a page.
BoundedText fromWebArchive(const QByteArray &bytes, const ReadBudget &budget)
{
    const auto page = MimeHtmlPart::of(bytes);
    if (!page)
        return {std::nullopt, ReadBudget::Stop::unsupportedFormat};
    return fromHtml(page->html, page->charset, budget);
}

// Text whose sender named its encoding (a server's "charset"): read in that
// encoding, as a browser reads it. A byte-order mark still decides first,
// bytes with zeros are no text in any of these encodings, and UTF-8 (or a
// name not known here) is read as undeclared text is.
BoundedText fromDeclaredText(const QByteArray &bytes, const QByteArray &charset, const ReadBudget &budget)
{
    const QByteArray name = charset.trimmed().toLower();
    if (name.isEmpty() || name == "utf-8" || name == "utf8" || !TextCodecs::isKnown(name) || bytes.contains('\0')
        || bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return fromPlainText(bytes, budget);
    std::optional<QString> text = TextCodecs::decode(bytes, name);
    if (!text)
        return fromPlainText(bytes, budget);
    if (text->size() > budget.maxTextChars())
        return {std::nullopt, ReadBudget::Stop::tooMuchText};
    return {std::move(text), ReadBudget::Stop::none};
}

// The text, or none with the reason in readerError when a limit stopped it.
std::optional<QString> reported(const BoundedText &read, const ReadBudget &budget, QString *readerError)
{
    if (read.stop != ReadBudget::Stop::none && readerError)
        *readerError = budget.failureText(read.stop);
    return read.text;
}

DocumentTextImport::FileText fromPdf(const QByteArray &bytes, const ReadBudget &budget,
                                     PdfTextReader::Result::Kind *kind = nullptr, bool *opened = nullptr)
{
    DocumentTextImport::FileText result;
    const PdfTextReader::Result pdf = PdfTextReader::read(bytes, budget);
    if (kind)
        *kind = pdf.kind;
    if (opened)
        *opened = pdf.opened;
    switch (pdf.kind) {
    case PdfTextReader::Result::Kind::text:
        result.text = pdf.text;
        break;
    case PdfTextReader::Result::Kind::noText:
        result.isScannedPdf = true;
        break;
    case PdfTextReader::Result::Kind::unreadable:
    case PdfTextReader::Result::Kind::readerUnavailable:
    case PdfTextReader::Result::Kind::stopped:
        result.readerError = pdf.error;
        break;
    }
    return result;
}

// Contents whose type nothing declares. A reader that fails on what only
// looked like its format (a note that mentions "%PDF-", text starting with
// "{\rtf") leaves the contents to be read as UTF-8 text; one that stopped at
// a limit of the budget has the answer.
std::optional<QString> bySniffing(const QByteArray &bytes, const QByteArray &charset, const ReadBudget &budget,
                                  bool *isScannedPdf, QString *readerError, bool *isWebPage = nullptr)
{
    BoundedText read;
    switch (DocumentTextImport::sniff(bytes)) {
    case DocumentTextImport::Kind::pdf: {
        PdfTextReader::Result::Kind kind = PdfTextReader::Result::Kind::unreadable;
        bool opened = false;
        const auto result = fromPdf(bytes, budget, &kind, &opened);
        if (result.text || result.isScannedPdf) {
            if (isScannedPdf)
                *isScannedPdf = result.isScannedPdf;
            return result.text;
        }
        // A PDF that opened has its answer (a password, a page that does not
        // open), however much of the file looks like text.
        if (kind == PdfTextReader::Result::Kind::stopped || opened) {
            if (readerError)
                *readerError = result.readerError;
            return std::nullopt;
        }
        // Text that only mentions "%PDF-"; a damaged PDF is not called bad text.
        const BoundedText plain = fromDeclaredText(bytes, charset, budget);
        if (plain.text || plain.stop == ReadBudget::Stop::tooMuchText)
            return reported(plain, budget, readerError);
        if (readerError)
            *readerError = result.readerError;
        return std::nullopt;
    }
    case DocumentTextImport::Kind::docx:
        read = fromDocx(bytes, budget);
        break;
    case DocumentTextImport::Kind::rtf:
        read = fromRtf(bytes, budget);
        break;
    case DocumentTextImport::Kind::html:
        if (isWebPage)
            *isWebPage = true;
        return reported(fromHtml(bytes, charset, budget), budget, readerError);
    case DocumentTextImport::Kind::webArchive:
        read = fromWebArchive(bytes, budget);
        if (isWebPage)
            *isWebPage = read.text.has_value() || read.stop != ReadBudget::Stop::unsupportedFormat;
        break;
    case DocumentTextImport::Kind::unknown:
        break;
    }
    if (read.text || read.stop != ReadBudget::Stop::none)
        return reported(read, budget, readerError);
    return reported(fromDeclaredText(bytes, charset, budget), budget, readerError);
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
    if (MimeHtmlPart::looksLikeWebArchive(bytes))
        return Kind::webArchive;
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

namespace {

DocumentTextImport::FileText readWholeFile(const QString &path, const ReadBudget &budget)
{
    DocumentTextImport::FileText result;
    const RegularFile::Result file = RegularFile::read(path, DocumentTextImport::maxFileBytes);
    if (file.failure == RegularFile::Failure::tooLarge)
        result.readerError = budget.failureText(ReadBudget::Stop::fileTooLarge);
    if (!file.bytes)
        return result;
    return DocumentTextImport::readBytes(*file.bytes, path, budget);
}

std::optional<QString> readData(const QByteArray &bytes, const QUrl &url, const QString &contentType,
                                QString *readerError, const ReadBudget &budget)
{
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    const QString type = contentType.toLower();
    if (type.contains(QLatin1String("pdf")) || extension == QLatin1String("pdf")) {
        const PdfTextReader::Result pdf = PdfTextReader::read(bytes, budget);
        if (pdf.kind == PdfTextReader::Result::Kind::unreadable
            || pdf.kind == PdfTextReader::Result::Kind::readerUnavailable
            || pdf.kind == PdfTextReader::Result::Kind::stopped) {
            if (readerError)
                *readerError = pdf.error;
            return std::nullopt;
        }
        return pdf.kind == PdfTextReader::Result::Kind::text ? pdf.text : QString();
    }
    const QByteArray charset = DocumentTextImport::charsetOf(contentType);
    // A saved page is a MIME message that holds a page ("multipart/related").
    if (type.contains(QLatin1String("multipart/related")) || type.contains(QLatin1String("message/rfc822"))
        || extension == QLatin1String("mhtml") || extension == QLatin1String("mht"))
        return reported(fromWebArchive(bytes, budget), budget, readerError);
    if (type.contains(QLatin1String("html")) || extension == QLatin1String("html")
        || extension == QLatin1String("htm"))
        return reported(fromHtml(bytes, charset, budget), budget, readerError);
    if (type.contains(QLatin1String("rtf")) || extension == QLatin1String("rtf"))
        return reported(fromRtf(bytes, budget), budget, readerError);
    if (extension == QLatin1String("docx") || type.contains(QLatin1String("wordprocessingml")))
        return reported(fromDocx(bytes, budget), budget, readerError);
    // Declared text is text, whatever it mentions, in the encoding declared.
    if (type.trimmed().startsWith(QLatin1String("text/")))
        return reported(fromDeclaredText(bytes, charset, budget), budget, readerError);
    return bySniffing(bytes, charset, budget, nullptr, readerError);
}

// What goes into an editor must also be quick to lay out there.
std::optional<QString> shaped(std::optional<QString> text, const ReadBudget &budget, QString *readerError)
{
    if (!text)
        return text;
    const ReadBudget::Stop stop = EditorTextShape::check(*text, budget.maxTextChars());
    if (stop == ReadBudget::Stop::none)
        return text;
    if (readerError)
        *readerError = budget.failureText(stop);
    return std::nullopt;
}

} // namespace

DocumentTextImport::FileText DocumentTextImport::readBytes(const QByteArray &bytes, const QString &fileName,
                                                          const ReadBudget &budget)
{
    FileText result;
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == QLatin1String("pdf"))
        return fromPdf(bytes, budget);
    if (extension == QLatin1String("docx"))
        result.text = reported(fromDocx(bytes, budget), budget, &result.readerError);
    else if (extension == QLatin1String("rtf"))
        result.text = reported(fromRtf(bytes, budget), budget, &result.readerError);
    else if (extension == QLatin1String("txt"))
        result.text = reported(fromPlainText(bytes, budget), budget, &result.readerError);
    else if (extension == QLatin1String("mhtml") || extension == QLatin1String("mht"))
        result.text = reported(fromWebArchive(bytes, budget), budget, &result.readerError);
    else if (extension == QLatin1String("html") || extension == QLatin1String("htm") || extension == QLatin1String("xhtml"))
        result.text = reported(fromHtml(bytes, QByteArray(), budget), budget, &result.readerError);
    else
        result.text = bySniffing(bytes, QByteArray(), budget, &result.isScannedPdf, &result.readerError,
                                 &result.isWebPage);
    if (extension == QLatin1String("mhtml") || extension == QLatin1String("mht") || extension == QLatin1String("html")
        || extension == QLatin1String("htm") || extension == QLatin1String("xhtml"))
        result.isWebPage = true;
    return result;
}


DocumentTextImport::FileText DocumentTextImport::readFileContents(const QString &path, const ReadBudget &budget)
{
    FileText result = readWholeFile(path, budget);
    result.text = shaped(std::move(result.text), budget, &result.readerError);
    return result;
}

std::optional<QString> DocumentTextImport::readDataContents(const QByteArray &bytes, const QUrl &url,
                                                          const QString &contentType, QString *readerError,
                                                          const ReadBudget &budget)
{
    return shaped(readData(bytes, url, contentType, readerError, budget), budget, readerError);
}
