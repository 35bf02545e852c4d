#pragma once

#include "platform/cfapi/cftypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QDebug>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace HVX {
class Vfs;
}

namespace HVX::CfApiWrapper {

// One Cloud Files callback: the folder's virtual-files object it is for, the file and the request.
struct CallBackContext
{
    Vfs *vfs = nullptr;
    // The volume name followed by the normalized path.
    QString path;
    qint64 transferKey = 0;
    PlatformLayer::CloudFiles::ConnectionKey connectionKey = 0;
    QByteArray fileIdentity;
    // Handler-specific values, only for the log.
    QMap<QByteArray, QVariant> extraArgs;
};

// "cfapiCallback(<path>, <transfer key in hex>, <name>=<value>...)".
QDebug operator<<(QDebug debug, const CallBackContext &context);

}
