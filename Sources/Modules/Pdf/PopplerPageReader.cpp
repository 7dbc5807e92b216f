#include "PopplerPageReader.h"

#include <poppler-qt6.h>

#include <QLoggingCategory>

#include <memory>
#include <string_view>

namespace {

Q_LOGGING_CATEGORY(lcPdf, "com.kelvrin.app.app", QtInfoMsg)

} // namespace

PopplerPageReader::PopplerPageReader()
{
    // Poppler reports every oddity of a damaged file on stderr; those go to
    // our debug log instead.
    Poppler::setDebugErrorFunction(
        [](const QString &message, const QVariant &) { qCDebug(lcPdf) << "poppler:" << message; }, QVariant());
}

PdfPageReader::Document PopplerPageReader::read(const QByteArray &pdf, const Limits &limits) const
{
    Document result;
    const auto shouldStop = [&limits] { return limits.shouldStop && limits.shouldStop(); };
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document)
        return result;
    result.opened = true;
    result.encrypted = document->isEncrypted();
    if (document->isLocked()) {
        result.locked = true;
        return result;
    }
    const int pageCount = document->numPages();
    if (pageCount > limits.maxPages) {
        result.stop = Stop::tooManyPages;
        return result;
    }
    result.pages.reserve(pageCount);
    qsizetype characters = 0;
    for (int index = 0; index < pageCount; ++index) {
        if (shouldStop()) {
            result.stop = Stop::stopped;
            return result;
        }
        std::unique_ptr<Poppler::Page> page = document->page(index);
        if (!page) {
            result.stop = Stop::damagedPage;
            return result;
        }
        result.pages.append(page->text(QRectF()));
        characters += result.pages.constLast().size();
        if (characters > limits.maxTextChars) {
            result.stop = Stop::tooMuchText;
            return result;
        }
    }
    if (shouldStop())
        result.stop = Stop::stopped;
    return result;
}

extern "C" __attribute__((visibility("default"))) const PdfPageReader *kelvrinPdfPageReaderV2()
{
    static const PopplerPageReader reader;
    return &reader;
}
static_assert(std::string_view(PdfPageReader::entryPointName) == "kelvrinPdfPageReaderV2");
