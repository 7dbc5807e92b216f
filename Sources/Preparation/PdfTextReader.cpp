#include "PdfTextReader.h"

#include "PdfPageReader.h"
#include "TextTrim.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace {

// Fonts draw "ffi" and the like as one glyph, and the text layer keeps the
// ligature character; spelled out, the words can be found and matched again.
// One pass into a new string: a page may hold hundreds of thousands of them.
QString expandLigatures(const QString &text)
{
    constexpr char16_t first = 0xFB00;
    constexpr char16_t last = 0xFB06;
    static const std::array<QString, last - first + 1> spelled = [] {
        std::array<QString, last - first + 1> table;
        for (char16_t c = first; c <= last; ++c)
            table[c - first] = QString(QChar(c)).normalized(QString::NormalizationForm_KC);
        return table;
    }();
    const auto isLigature = [](QChar c) { return c.unicode() >= first && c.unicode() <= last; };
    const qsizetype start = std::find_if(text.cbegin(), text.cend(), isLigature) - text.cbegin();
    if (start == text.size())
        return text;
    QString result;
    // Most ligatures spell two letters, a few three.
    result.reserve(text.size() + (text.size() - start));
    result.append(QStringView(text).left(start));
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isLigature(c))
            result.append(spelled[c.unicode() - first]);
        else
            result.append(c);
    }
    return result;
}

} // namespace

bool PdfTextReader::looksLikePdf(const QByteArray &bytes)
{
    // Readers accept the header anywhere in the first kilobyte.
    return bytes.left(1024).contains("%PDF-");
}

QString PdfTextReader::unavailableText(const QString &reason)
{
    return QStringLiteral("Couldn't read the PDF: %1.").arg(reason);
}

QString PdfTextReader::damagedText()
{
    return unavailableText(QStringLiteral("the file is damaged or is not a PDF"));
}

QString PdfTextReader::passwordText()
{
    return unavailableText(QStringLiteral("it is protected by a password"));
}

QString PdfTextReader::encryptedText()
{
    return unavailableText(QStringLiteral("it is encrypted, and no text could be read from it"));
}

QString PdfTextReader::noPagesText()
{
    return unavailableText(QStringLiteral("it has no pages"));
}

QString PdfTextReader::damagedPageText(int page)
{
    return unavailableText(QStringLiteral("page %1 is damaged").arg(page));
}

QString PdfTextReader::tooManyAnnotationsText(int page)
{
    return unavailableText(
        QStringLiteral("page %1 has more than %2 annotations (links, comments or form fields), more than the PDF "
                       "reader opens")
            .arg(page)
            .arg(PdfPageReader::maxAnnotationsPerPage));
}

PdfTextReader::Result PdfTextReader::read(const QByteArray &pdf, const ReadBudget &budget)
{
    Result result;
    if (!looksLikePdf(pdf)) {
        result.error = damagedText();
        return result;
    }
    QString error;
    const PdfPageReader *reader = PdfPageReader::shared(&error);
    if (!reader) {
        result.kind = Result::Kind::readerUnavailable;
        result.error = unavailableText(error);
        return result;
    }
    PdfPageReader::Limits limits;
    limits.maxPages = budget.maxPages();
    limits.maxTextChars = budget.maxTextChars();
    limits.shouldStop = [budget] { return budget.shouldStop(); };
    const PdfPageReader::Document document = reader->read(pdf, limits);
    result.opened = document.opened;
    switch (document.stop) {
    case PdfPageReader::Stop::none:
        break;
    case PdfPageReader::Stop::stopped:
        result.stop = budget.stopReason() == ReadBudget::Stop::cancelled ? ReadBudget::Stop::cancelled
                                                                        : ReadBudget::Stop::timedOut;
        break;
    case PdfPageReader::Stop::tooManyPages:
        result.stop = ReadBudget::Stop::tooManyPages;
        break;
    case PdfPageReader::Stop::tooMuchText:
        result.stop = ReadBudget::Stop::tooMuchText;
        break;
    case PdfPageReader::Stop::damagedPage:
        // Unreadable as a whole, rather than read without that page.
        result.error = damagedPageText(document.stopPage + 1);
        return result;
    case PdfPageReader::Stop::tooManyAnnotations:
        result.error = tooManyAnnotationsText(document.stopPage + 1);
        return result;
    }
    if (result.stop != ReadBudget::Stop::none) {
        result.kind = Result::Kind::stopped;
        result.error = budget.failureText(result.stop);
        return result;
    }
    if (!document.opened || document.locked) {
        result.error = document.locked ? passwordText() : damagedText();
        return result;
    }
    result.pageCount = int(document.pages.size());
    result.text = expandLigatures(document.pages.join(QLatin1Char('\n')));
    // The pages were counted without their line feeds and ligatures spelled out.
    if (result.text.size() > budget.maxTextChars()) {
        result.text.clear();
        result.kind = Result::Kind::stopped;
        result.stop = ReadBudget::Stop::tooMuchText;
        result.error = budget.failureText(result.stop);
        return result;
    }
    if (!TextTrim::isBlank(result.text)) {
        result.kind = Result::Kind::text;
    } else if (result.pageCount >= 1 && !document.encrypted) {
        result.kind = Result::Kind::noText;
    } else {
        // No pages, or an encrypted file whose text could not be reached:
        // calling that a scan would send the user after the wrong fix.
        result.kind = Result::Kind::unreadable;
        result.error = result.pageCount == 0 ? noPagesText() : encryptedText();
    }
    return result;
}
