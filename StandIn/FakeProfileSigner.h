#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

// How the backend signs a coaching profile: HMAC-SHA-256 over a canonical,
// compact JSON text of the user id and the envelope, in base64url without
// padding. Written independently of the app's verifier, so tests that pass
// show both sides agree byte for byte.
class FakeProfileSigner
{
public:
    // The canonical text for an envelope object carrying "version", "payload",
    // "signed_at" and "ttl_seconds".
    static QByteArray canonicalText(const QString &userId, const nlohmann::json &envelope);
    static QString sign(const QByteArray &secret, const QString &userId, const nlohmann::json &envelope);
    // The envelope with its "signature" filled in.
    static nlohmann::json signedEnvelope(const QByteArray &secret, const QString &userId, nlohmann::json envelope);
};
