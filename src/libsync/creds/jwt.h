#pragma once

#include "veltarosynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>

namespace HVX {

// A JSON Web Token in compact serialisation, split and decoded. The signature is kept as received and
// never checked.
class HVX_SYNC_EXPORT JWT
{
public:
    explicit JWT(const QByteArray &serialized);

    QJsonObject header() const { return _header; }
    QJsonObject payload() const { return _payload; }
    bool isValid() const;
    QByteArray serialize() const;

private:
    QJsonObject _header;
    QJsonObject _payload;
    QByteArray _signature;
};

}
