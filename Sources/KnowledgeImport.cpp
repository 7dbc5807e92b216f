#include "KnowledgeImport.h"

#include "KnowledgeService.h"
#include "PdfTextReader.h"
#include "ReadBudget.h"
#include "RegularFile.h"
#include "Utf8Text.h"

#include <QFileInfo>
#include <QStringDecoder>

QString KnowledgeImport::titleFor(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

QString KnowledgeImport::addedText(const QString &title)
{
    return QStringLiteral("✓ Added ‘%1’ to your knowledge base — advice will now draw on it.").arg(title);
}

QString KnowledgeImport::noTextText(const QString &title)
{
    return QStringLiteral("Couldn't extract text from ‘%1’ (scanned PDFs aren't supported).").arg(title);
}

QString KnowledgeImport::tooLargeText(const QString &title)
{
    return QStringLiteral("Couldn't add ‘%1’: the file is larger than 20 MB.").arg(title);
}

QString KnowledgeImport::notSavedText(const QString &title)
{
    return QStringLiteral("Couldn't save ‘%1’ to your knowledge base.").arg(title);
}

QString KnowledgeImport::importFile(const QString &path, KnowledgeService &knowledge)
{
    const QString title = titleFor(path);
    // Only regular files: a FIFO would block the app forever, a device never ends.
    const RegularFile::Result file = RegularFile::read(path, maximumFileSize);
    if (file.failure == RegularFile::Failure::tooLarge)
        return tooLargeText(title);
    if (!file.bytes)
        return noTextText(title);
    const QByteArray &bytes = *file.bytes;

    QString text;
    if (QFileInfo(path).suffix().toLower() == QLatin1String("pdf")) {
        const PdfTextReader::Result pdf = PdfTextReader::read(bytes);
        if (pdf.kind == PdfTextReader::Result::Kind::readerUnavailable
            || pdf.kind == PdfTextReader::Result::Kind::stopped)
            return pdf.error;
        if (pdf.kind == PdfTextReader::Result::Kind::text)
            text = pdf.text;
    } else if (!Utf8Text::fitsIn(bytes, ReadBudget::defaultMaxTextChars)) {
        // The one text limit of every way in.
        return ReadBudget().failureText(ReadBudget::Stop::tooMuchText);
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8.decode(bytes);
        if (!utf8.hasError())
            text = decoded;
    }
    if (text.trimmed().isEmpty())
        return noTextText(title);
    if (!knowledge.addUserDocument(title, text))
        return notSavedText(title);
    return addedText(title);
}
