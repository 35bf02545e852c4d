/*
 * Bundles the server's resumable upload settings; a version that parses marks them as present.
 */
#pragma once

#include "veltarosynclib.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtCore/QVersionNumber>

namespace HVX {

// What the server offers for resumable uploads.
struct HVX_SYNC_EXPORT TusSupport
{
    explicit TusSupport(const QVariantMap &map);

    bool isValid() const { return !version.isNull(); }

    QVersionNumber version;
    QVersionNumber resumable;
    QStringList extensions;
    // Stays 0 when the key is missing or its value is no number.
    quint64 maxChunkSize = 0;
    QString httpMethodOverride;
};

}
