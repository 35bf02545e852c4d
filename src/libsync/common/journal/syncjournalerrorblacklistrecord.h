#pragma once

#include "veltarosynclib.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

namespace HVX {

// One row of the error blacklist: an item whose synchronisation failed and is skipped for a while.
class HVX_SYNC_EXPORT SyncJournalErrorBlacklistRecord
{
    Q_GADGET

public:
    enum class Category {
        Normal = 0,
        InsufficientRemoteStorage = 1,
        LocalSoftError = 2,
    };
    Q_ENUM(Category)

    int _retryCount = 0;
    QString _errorString;
    Category _errorCategory = Category::Normal;
    qint64 _lastTryModtime = 0;
    QByteArray _lastTryEtag;
    qint64 _lastTryTime = 0;
    qint64 _ignoreDuration = 0;
    QString _file;
    QString _renameTarget;
    QByteArray _requestId;

    bool isValid() const;
};

}
