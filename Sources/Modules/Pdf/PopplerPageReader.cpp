#include "PopplerPageReader.h"

#include "PdfReadingOrder.h"

#include <poppler-qt6.h>

#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <string_view>

namespace {

Q_LOGGING_CATEGORY(lcPdf, "com.kelvrin.app.app", QtInfoMsg)

// Poppler gives the reason a page does not open only in its error line; the
// read on this thread collects those lines here while it opens a page.
thread_local QStringList *t_pageErrors = nullptr;

class PageErrorCollector
{
public:
    explicit PageErrorCollector(QStringList &errors)
    {
        errors.clear();
        t_pageErrors = &errors;
    }
    ~PageErrorCollector() { t_pageErrors = nullptr; }
    PageErrorCollector(const PageErrorCollector &) = delete;
    PageErrorCollector &operator=(const PageErrorCollector &) = delete;
};

bool saysTooManyAnnotations(const QStringList &errors)
{
    // "Page annotations object (page 3) is likely malformed. Too big: (10001)"
    return std::any_of(errors.cbegin(), errors.cend(), [](const QString &error) {
        return error.contains(QLatin1String("annotations object"), Qt::CaseInsensitive)
            && error.contains(QLatin1String("Too big"), Qt::CaseInsensitive);
    });
}

// Asked by Poppler while it reads a page's text.
bool shouldAbortPage(const QVariant &closure)
{
    const auto *limits = reinterpret_cast<const PdfPageReader::Limits *>(closure.value<quintptr>());
    return limits->shouldStop && limits->shouldStop();
}

// The page's lines as Poppler finds them (words with their places, each
// line's words chained), in the order a reader takes them.
QString pageText(const Poppler::Page &page, const PdfPageReader::Limits &limits)
{
    const std::vector<std::unique_ptr<Poppler::TextBox>> words =
        page.textList(Poppler::Page::Rotate0, &shouldAbortPage, QVariant::fromValue(reinterpret_cast<quintptr>(&limits)));
    QList<PdfReadingOrder::Line> lines;
    PdfReadingOrder::Line line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const Poppler::TextBox &word = *words[i];
        line.text += word.text();
        line.box = line.box.isNull() ? word.boundingBox() : line.box.united(word.boundingBox());
        const bool lineGoesOn = i + 1 < words.size() && word.nextWord() == words[i + 1].get();
        if (lineGoesOn) {
            if (word.hasSpaceAfter())
                line.text += QLatin1Char(' ');
            continue;
        }
        lines.append(std::move(line));
        line = PdfReadingOrder::Line();
    }
    return PdfReadingOrder::text(lines);
}

} // namespace

PopplerPageReader::PopplerPageReader()
{
    // Poppler reports every oddity of a damaged file on stderr; those go to
    // our debug log instead.
    Poppler::setDebugErrorFunction(
        [](const QString &message, const QVariant &) {
            qCDebug(lcPdf) << "poppler:" << message;
            if (t_pageErrors)
                t_pageErrors->append(message);
        },
        QVariant());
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
    QStringList pageErrors;
    for (int index = 0; index < pageCount; ++index) {
        if (shouldStop()) {
            result.stop = Stop::stopped;
            return result;
        }
        std::unique_ptr<Poppler::Page> page;
        {
            const PageErrorCollector collecting(pageErrors);
            page = document->page(index);
        }
        if (!page) {
            result.stop = saysTooManyAnnotations(pageErrors) ? Stop::tooManyAnnotations : Stop::damagedPage;
            result.stopPage = index;
            return result;
        }
        result.pages.append(pageText(*page, limits));
        if (shouldStop()) {
            result.stop = Stop::stopped;
            return result;
        }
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

extern "C" __attribute__((visibility("default"))) const PdfPageReader *kelvrinPdfPageReaderV3()
{
    static const PopplerPageReader reader;
    return &reader;
}
static_assert(std::string_view(PdfPageReader::entryPointName) == "kelvrinPdfPageReaderV3");
