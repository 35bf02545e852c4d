#pragma once

#include "veltarosynclib.h"

#include "syncfileitem/syncfileitem.h"

#include <QtNetwork/QNetworkReply>

namespace HVX {

// The item status of a failed reply of any remote request of propagation; may ask for another sync run.
HVX_SYNC_EXPORT SyncFileItem::Status statusForNetworkError(
    QNetworkReply::NetworkError error, int httpStatus, bool *anotherSyncNeeded, const QByteArray &errorBody = QByteArray());

}
