#include "CoachingProfileVerification.h"

#include <QMessageAuthenticationCode>

namespace {

void appendStringArray(QString &out, const QStringList &items)
{
    out += u'[';
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += u',';
        out += CoachingProfileVerification::jsonEscape(items[i]);
    }
    out += u']';
}

} // namespace

QString CoachingProfileVerification::jsonEscape(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const char32_t scalar : text.toUcs4()) {
        switch (scalar) {
        case U'\t': out += QLatin1String("\\t"); break;
        case U'\n': out += QLatin1String("\\n"); break;
        case U'\r': out += QLatin1String("\\r"); break;
        case U'"': out += QLatin1String("\\\""); break;
        case U'\\': out += QLatin1String("\\\\"); break;
        default:
            if (scalar < 0x20)
                out += QStringLiteral("\\u%1").arg(static_cast<uint>(scalar), 4, 16, QLatin1Char('0'));
            else
                out += QString::fromUcs4(&scalar, 1);
        }
    }
    out += u'"';
    return out;
}

QByteArray CoachingProfileVerification::canonicalJSON(const QString &principalId,
                                                      const CoachingProfileEnvelope &envelope)
{
    const CoachingProfilePayload &payload = envelope.payload;
    QString out;
    out += QLatin1String("{\"user_id\":") + jsonEscape(principalId);
    out += QLatin1String(",\"version\":") + QString::number(envelope.version);
    out += QLatin1String(",\"payload\":{\"summary\":") + jsonEscape(payload.summary);
    out += QLatin1String(",\"skills\":");
    appendStringArray(out, payload.skills);
    out += QLatin1String(",\"targetRoles\":");
    appendStringArray(out, payload.targetRoles);
    out += QLatin1String(",\"achievements\":[");
    for (qsizetype i = 0; i < payload.achievements.size(); ++i) {
        if (i > 0)
            out += u',';
        out += QLatin1String("{\"experienceIndex\":") + QString::number(payload.achievements[i].experienceIndex);
        out += QLatin1String(",\"text\":") + jsonEscape(payload.achievements[i].text) + u'}';
    }
    out += QLatin1String("]},\"signed_at\":") + QString::number(envelope.signedAtMillis);
    out += QLatin1String(",\"ttl_seconds\":") + QString::number(envelope.ttlSeconds) + u'}';
    return out.toUtf8();
}

std::optional<QByteArray> CoachingProfileVerification::decodeSignature(const QString &signature)
{
    QByteArray text = signature.toLatin1();
    if (QString::fromLatin1(text) != signature)
        return std::nullopt; // characters outside Latin-1 are never base64
    text.replace('-', '+').replace('_', '/');
    while (text.size() % 4 != 0)
        text.append('=');
    // Strict: only the alphabet, then at most two "=" at the very end.
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
            || c == '/';
        if (c == '=') {
            ++padding;
        } else if (!alphabet || padding > 0) {
            return std::nullopt;
        }
    }
    if (padding > 2)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

bool CoachingProfileVerification::verify(const CoachingProfileEnvelope &envelope, const QString &principalId,
                                         const QString &secret, const QDateTime &now)
{
    if (secret.isEmpty())
        return false;
    const auto signature = decodeSignature(envelope.signature);
    if (!signature)
        return false;
    const QByteArray mac = QMessageAuthenticationCode::hash(canonicalJSON(principalId, envelope), secret.toUtf8(),
                                                            QCryptographicHash::Sha256);
    if (signature->size() != mac.size())
        return false;
    // Every byte is compared, so the time taken says nothing about where a
    // forged signature first differs.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < mac.size(); ++i)
        difference |= static_cast<unsigned char>(mac[i] ^ signature->at(i));
    if (difference != 0)
        return false;

    const double nowSeconds = static_cast<double>(now.toMSecsSinceEpoch()) / 1000.0;
    const double limit = static_cast<double>(envelope.signedAtMillis) / 1000.0 + static_cast<double>(envelope.ttlSeconds);
    return nowSeconds <= limit;
}
