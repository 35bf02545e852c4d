#include "propagator/networkerrorstatus.h"

namespace HVX {

SyncFileItem::Status statusForNetworkError(QNetworkReply::NetworkError error, int httpStatus, bool *anotherSyncNeeded, const QByteArray &errorBody)
{
    if (error == QNetworkReply::RemoteHostClosedError) {
        return SyncFileItem::NormalError;
    }
    if (error > QNetworkReply::NoError && error < 200) {
        switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyTimeoutError:
            *anotherSyncNeeded = true;
            return SyncFileItem::NormalError;
        default:
            return SyncFileItem::FatalError;
        }
    }
    switch (httpStatus) {
    case 409:
    case 502:
        *anotherSyncNeeded = true;
        return SyncFileItem::SoftError;
    case 412:
        return SyncFileItem::SoftError;
    case 423:
        *anotherSyncNeeded = true;
        return SyncFileItem::Message;
    case 425:
        return SyncFileItem::Message;
    case 503:
        if (errorBody.contains(">Sabre\\DAV\\Exception\\ServiceUnavailable<") && !errorBody.contains("Storage is temporarily not available")) {
            return SyncFileItem::FatalError;
        }
        return SyncFileItem::NormalError;
    default:
        return SyncFileItem::NormalError;
    }
}

}
