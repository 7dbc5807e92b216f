#include "Utf8Text.h"

#include <QStringDecoder>

std::optional<QString> Utf8Text::decodeStrict(const QByteArray &bytes)
{
    // Stateless: a sequence cut off at the end counts as an error instead of
    // waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
