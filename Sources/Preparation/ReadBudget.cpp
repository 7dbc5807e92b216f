#include "ReadBudget.h"

#include "DocumentTextImport.h"
#include "DocxTextReader.h"
#include "EditorTextShape.h"
#include "HtmlTextReader.h"
#include "MarkupAttributeLimit.h"

ReadBudget::ReadBudget()
    : ReadBudget(defaultTimeout, defaultMaxPages, defaultMaxTextChars)
{
}

ReadBudget::ReadBudget(std::chrono::milliseconds timeout, int maxPages, qsizetype maxTextChars)
    : m_cancelled(std::make_shared<std::atomic_bool>(false))
    , m_deadline(timeout)
    , m_maxPages(maxPages)
    , m_maxTextChars(maxTextChars)
{
}

void ReadBudget::cancel() const
{
    m_cancelled->store(true, std::memory_order_relaxed);
}

bool ReadBudget::isCancelled() const
{
    return m_cancelled->load(std::memory_order_relaxed);
}

bool ReadBudget::hasExpired() const
{
    return m_deadline.hasExpired();
}

bool ReadBudget::shouldStop() const
{
    return isCancelled() || hasExpired();
}

ReadBudget::Stop ReadBudget::stopReason() const
{
    if (isCancelled())
        return Stop::cancelled;
    if (hasExpired())
        return Stop::timedOut;
    return Stop::none;
}

std::chrono::milliseconds ReadBudget::remaining() const
{
    return std::chrono::milliseconds(std::max<qint64>(0, m_deadline.remainingTime()));
}

QString ReadBudget::failureText(Stop stop, int maxPages, qsizetype maxTextChars)
{
    switch (stop) {
    case Stop::none:
    case Stop::cancelled:
        break;
    case Stop::timedOut:
        return QStringLiteral("Couldn't read the document: it took too long.");
    case Stop::tooManyPages:
        return QStringLiteral("Couldn't read the document: it has more than %1 pages.").arg(maxPages);
    case Stop::tooMuchText:
        return QStringLiteral("Couldn't read the document: its text is longer than %1 characters.").arg(maxTextChars);
    case Stop::tooManyAttributes:
        return QStringLiteral("Couldn't read the document: one of its elements has more than %1 attributes.")
            .arg(MarkupAttributeLimit::maxPerElement);
    case Stop::tooDeeplyNested:
        return QStringLiteral("Couldn't read the document: its markup is nested too deeply.");
    case Stop::tooManyTags:
        return QStringLiteral("Couldn't read the document: it has more than %1 tags.").arg(HtmlTextReader::maxTags);
    case Stop::lineTooLong:
        return QStringLiteral("Couldn't read the document: one of its paragraphs is too long for an editor (over %1 "
                              "characters of Latin text, %2 of Chinese, Japanese or Korean, or %3 of other scripts).")
            .arg(EditorTextShape::maxSimpleLineChars)
            .arg(EditorTextShape::maxCjkLineChars)
            .arg(EditorTextShape::maxComplexLineChars);
    case Stop::wordTooLong:
        return QStringLiteral("Couldn't read the document: it has a word longer than %1 characters.")
            .arg(EditorTextShape::maxRunChars);
    case Stop::tooManyLines:
        return QStringLiteral("Couldn't read the document: it has more than %1 lines.").arg(EditorTextShape::maxLines);
    case Stop::notUtf8Text:
        return QStringLiteral("Couldn't read the document: it is not UTF-8 or UTF-16 text.");
    case Stop::unsupportedFormat:
        return QStringLiteral(
            "Couldn't read the document: its format is not one Kelvrin reads (PDF, DOCX, RTF, HTML or text).");
    case Stop::fileTooLarge:
        return QStringLiteral("Couldn't read the document: the file is larger than %1 MB.")
            .arg(DocumentTextImport::maxFileBytes / (1024 * 1024));
    case Stop::inflatesTooFar:
        return QStringLiteral("Couldn't read the document: its text part unpacks to more than %1 MB.")
            .arg(DocxTextReader::maxInflatedBytes / (1024 * 1024));
    case Stop::unreadableEmbeddedPart:
        return QStringLiteral("Couldn't read the document: it embeds a part in a format Kelvrin does not read.");
    }
    return QString();
}

QString ReadBudget::ledBy(const QString &failure, const QString &lead)
{
    const QLatin1String generic("Couldn't read the document:");
    if (!failure.startsWith(generic))
        return failure;
    return lead + failure.mid(generic.size());
}

QString ReadBudget::pasteFailureText(Stop stop) const
{
    // The paste joins the text already there: the limit is the editor's.
    if (stop == Stop::tooMuchText)
        return QStringLiteral("Couldn't paste the text: the editor would then hold more than %1 characters.")
            .arg(m_maxTextChars);
    return ledBy(failureText(stop), QStringLiteral("Couldn't paste the text:"));
}

QString ReadBudget::emailFailureText(Stop stop) const
{
    return ledBy(failureText(stop), QStringLiteral("Couldn't use the copied e-mail:"));
}

QString ReadBudget::naming(const QString &failure, const QString &title)
{
    for (const QLatin1String generic : {QLatin1String("Couldn't read the document:"), QLatin1String("Couldn't read the PDF:")}) {
        if (failure.startsWith(generic))
            return QStringLiteral("Couldn't read ‘%1’:").arg(title) + failure.mid(generic.size());
    }
    return failure;
}
