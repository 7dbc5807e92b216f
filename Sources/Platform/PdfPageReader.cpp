#include "PdfPageReader.h"

#include "LoadableModule.h"

const PdfPageReader *PdfPageReader::shared(QString *error)
{
    // Looked up on every use (a few file checks; the module stays loaded), so a
    // module installed after a failure is found on the next try.
    const LoadableModule::Entry entry = LoadableModule::resolve(QString::fromLatin1(moduleName), entryPointName);
    const PdfPageReader *reader = entry.function ? reinterpret_cast<EntryPoint>(entry.function)() : nullptr;
    if (!reader && error)
        *error = QStringLiteral("the PDF reader ") + (entry.function ? QStringLiteral("did not start") : entry.error);
    return reader;
}
