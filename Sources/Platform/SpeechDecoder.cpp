#include "SpeechDecoder.h"

#include "LoadableModule.h"

std::unique_ptr<SpeechDecoder> SpeechDecoder::load(const QString &modelDirectory, QString *error)
{
    const LoadableModule::Entry entry = LoadableModule::resolve(QString::fromLatin1(moduleName), entryPointName);
    if (!entry.function) {
        if (error)
            *error = QStringLiteral("the speech engine ") + entry.error + QLatin1Char('.');
        return nullptr;
    }
    QString reason;
    std::unique_ptr<SpeechDecoder> decoder(reinterpret_cast<EntryPoint>(entry.function)(modelDirectory, &reason));
    if (!decoder && error)
        *error = reason.isEmpty() ? QStringLiteral("the speech model could not be loaded.") : reason;
    return decoder;
}
