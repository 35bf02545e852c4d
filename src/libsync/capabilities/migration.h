/*
 * Carries the space migration flag and endpoint, both read once at construction.
 */
#pragma once

#include "veltarosynclib.h"

#include <QtCore/QVariantMap>

namespace HVX {

struct HVX_SYNC_EXPORT Migration
{
    explicit Migration(const QVariantMap &map);

    bool spaceMigrationEnabled = false;
    QString spaceMigrationEndpoint;
};

}
