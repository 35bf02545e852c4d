#pragma once

#include "veltarosynclib.h"

#include <QtCore/QJsonObject>
#include <QtCore/QMetaType>
#include <QtCore/QUrl>

namespace HVX {

// What the server probe found: the status object and the URL the server answered under.
class HVX_SYNC_EXPORT CheckServerJobResult
{
public:
    CheckServerJobResult() = default;
    CheckServerJobResult(const QJsonObject &statusObject, const QUrl &serverUrl);

    QJsonObject statusObject() const { return _statusObject; }
    QUrl serverUrl() const { return _serverUrl; }

private:
    QJsonObject _statusObject;
    QUrl _serverUrl;
};

}

Q_DECLARE_METATYPE(HVX::CheckServerJobResult)
