#pragma once

#include "veltarosynclib.h"

#include <QtCore/QCoreApplication>
#include <QtNetwork/QNetworkReply>

namespace HVX {

class AbstractNetworkJob;
class SyncFileItem;

// The outcome of a finished remote request of an item job, with the item's request fields filled in.
class HVX_SYNC_EXPORT RemoteReply
{
    Q_DECLARE_TR_FUNCTIONS(RemoteReply)
public:
    RemoteReply(AbstractNetworkJob *job, SyncFileItem &item);

    // "Wrong HTTP code returned by server. Expected %1, but received \"<status> <reason>\"."
    QString wrongStatusText(int expected) const;

    QNetworkReply::NetworkError error = QNetworkReply::UnknownNetworkError;
    int status = 0;
    QString reasonPhrase;
};

}
