#include "FakeProfileSigner.h"

#include <QMessageAuthenticationCode>

namespace {

void appendString(std::string &out, const std::string &value)
{
    out += '"';
    // Bytes at or above 0x80 belong to UTF-8 sequences and pass unchanged.
    for (const unsigned char c : value) {
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void appendStringArray(std::string &out, const nlohmann::json &array)
{
    out += '[';
    bool first = true;
    for (const auto &item : array) {
        if (!first)
            out += ',';
        first = false;
        appendString(out, item.get<std::string>());
    }
    out += ']';
}

} // namespace

QByteArray FakeProfileSigner::canonicalText(const QString &userId, const nlohmann::json &envelope)
{
    const auto &payload = envelope.at("payload");
    std::string out = "{\"user_id\":";
    appendString(out, userId.toStdString());
    out += ",\"version\":" + std::to_string(envelope.at("version").get<long long>());
    out += ",\"payload\":{\"summary\":";
    appendString(out, payload.at("summary").get<std::string>());
    out += ",\"skills\":";
    appendStringArray(out, payload.at("skills"));
    out += ",\"targetRoles\":";
    appendStringArray(out, payload.at("targetRoles"));
    out += ",\"achievements\":[";
    bool first = true;
    for (const auto &achievement : payload.at("achievements")) {
        if (!first)
            out += ',';
        first = false;
        out += "{\"experienceIndex\":" + std::to_string(achievement.at("experienceIndex").get<long long>());
        out += ",\"text\":";
        appendString(out, achievement.at("text").get<std::string>());
        out += '}';
    }
    out += "]},\"signed_at\":" + std::to_string(envelope.at("signed_at").get<long long>());
    out += ",\"ttl_seconds\":" + std::to_string(envelope.at("ttl_seconds").get<long long>());
    out += '}';
    return QByteArray::fromStdString(out);
}

QString FakeProfileSigner::sign(const QByteArray &secret, const QString &userId, const nlohmann::json &envelope)
{
    const QByteArray mac = QMessageAuthenticationCode::hash(canonicalText(userId, envelope), secret,
                                                            QCryptographicHash::Sha256);
    return QString::fromLatin1(mac.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

nlohmann::json FakeProfileSigner::signedEnvelope(const QByteArray &secret, const QString &userId,
                                                 nlohmann::json envelope)
{
    envelope["signature"] = sign(secret, userId, envelope).toStdString();
    return envelope;
}
