#include "PdfTextReader.h"

#include "KelvrinLogger.h"
#include "TextTrim.h"

#include <poppler-qt6.h>

#include <QStringList>

#include <mutex>

namespace {

void quietPopplerMessages()
{
    // Poppler reports every oddity of a damaged file on stderr; those go to
    // our debug log instead.
    static std::once_flag once;
    std::call_once(once, [] {
        Poppler::setDebugErrorFunction(
            [](const QString &message, const QVariant &) { qCDebug(KelvrinLogger::app) << "poppler:" << message; },
            QVariant());
    });
}

// Fonts draw "ffi" and the like as one glyph, and the text layer keeps the
// ligature character; spelled out, the words can be found and matched again.
QString expandLigatures(QString text)
{
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0xFB00 && c <= 0xFB06)
            text.replace(i, 1, text.mid(i, 1).normalized(QString::NormalizationForm_KC));
    }
    return text;
}

} // namespace

bool PdfTextReader::looksLikePdf(const QByteArray &bytes)
{
    // Readers accept the header anywhere in the first kilobyte.
    return bytes.left(1024).contains("%PDF-");
}

PdfTextReader::Result PdfTextReader::read(const QByteArray &pdf)
{
    quietPopplerMessages();
    Result result;
    if (!looksLikePdf(pdf))
        return result;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document || document->isLocked())
        return result;
    result.pageCount = document->numPages();
    QStringList pages;
    pages.reserve(result.pageCount);
    for (int index = 0; index < result.pageCount; ++index) {
        std::unique_ptr<Poppler::Page> page = document->page(index);
        pages.append(page ? page->text(QRectF()) : QString());
    }
    result.text = expandLigatures(pages.join(QLatin1Char('\n')));
    if (!TextTrim::isBlank(result.text)) {
        result.kind = Result::Kind::text;
    } else if (result.pageCount >= 1 && !document->isEncrypted()) {
        result.kind = Result::Kind::noText;
    } else {
        // No pages, or an encrypted file whose text could not be reached:
        // calling that a scan would send the user after the wrong fix.
        result.kind = Result::Kind::unreadable;
    }
    return result;
}
