#pragma once

#include "veltarosynclib.h"

#include <QtCore/QDebug>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QString>

namespace HVX {

// One path's state as the shell shows it.
class HVX_SYNC_EXPORT SyncFileStatus
{
    Q_GADGET

public:
    enum SyncFileStatusTag : quint8 {
        StatusNone = 0,
        StatusSync = 1,
        StatusWarning = 2,
        StatusUpToDate = 3,
        StatusError = 4,
        StatusExcluded = 5,
    };
    Q_ENUM(SyncFileStatusTag)

    SyncFileStatus() = default;
    SyncFileStatus(SyncFileStatusTag tag);

    // The shared flag is kept.
    void set(SyncFileStatusTag tag);
    void setShared(bool shared);

    SyncFileStatusTag tag() const { return _tag; }
    bool shared() const { return _shared; }

    // The status word of the shell-integration protocol.
    QString toSocketAPIString() const;

private:
    SyncFileStatusTag _tag = StatusNone;
    bool _shared = false;
};

HVX_SYNC_EXPORT QDebug operator<<(QDebug debug, const SyncFileStatus &status);

}

Q_DECLARE_METATYPE(HVX::SyncFileStatus)
