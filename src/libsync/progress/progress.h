#pragma once

#include "veltarosynclib.h"

#include "syncfileitem/syncfileitem.h"

#include <QtCore/QString>

// How an item's action and result are shown.
namespace HVX::Progress {

HVX_SYNC_EXPORT QString asActionString(const SyncFileItem &item);
HVX_SYNC_EXPORT QString asResultString(const SyncFileItem &item);
HVX_SYNC_EXPORT bool isWarningKind(SyncFileItem::Status status);
HVX_SYNC_EXPORT bool isIgnoredKind(SyncFileItem::Status status);

}
