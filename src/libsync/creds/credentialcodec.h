#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QCborValue>
#include <QtCore/QVariant>

namespace HVX::CredentialCodec {

// Secrets are stored as CBOR so that maps and JSON objects survive the round trip.
inline QByteArray encode(const QVariant &value)
{
    return QCborValue::fromVariant(value).toCbor();
}

inline QCborValue decode(const QByteArray &data, QCborParserError *error)
{
    return QCborValue::fromCbor(data, error);
}

}
