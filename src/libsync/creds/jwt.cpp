/*
 * Splits a compact token at its dots and decodes the header and payload from Base64url JSON. Any
 * failure leaves the affected part empty, and isValid reports that, so callers must ask it before
 * using the payload.
 */
#include "creds/jwt.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcJwt, "sync.credentials.jwt", QtInfoMsg)

QJsonObject decodeSegment(const QByteArray &segment)
{
    const auto decoded = QByteArray::fromBase64Encoding(segment, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        qCWarning(lcJwt) << "Failed to Base64url-decode JWT segment, status:" << static_cast<int>(decoded.decodingStatus);
        return {};
    }
    // Text that is not JSON, or whose top level is not an object, gives an empty object, just like
    // a Base64 failure.
    return QJsonDocument::fromJson(*decoded).object();
}

QByteArray encodeSegment(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}
}

namespace HVX {

JWT::JWT(const QByteArray &serialized)
{
    const auto parts = serialized.split('.');
    // "a.b" has two parts and leaves all three fields empty.
    if (parts.size() != 3) {
        return;
    }
    _header = decodeSegment(parts.at(0));
    _payload = decodeSegment(parts.at(1));
    _signature = parts.at(2);
}

bool JWT::isValid() const
{
    return !_header.isEmpty() && !_payload.isEmpty() && !_signature.isEmpty();
}

QByteArray JWT::serialize() const
{
    if (!isValid()) {
        return {};
    }
    return encodeSegment(_header) + '.' + encodeSegment(_payload) + '.' + _signature;
}

}
