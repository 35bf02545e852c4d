#pragma once

#include "veltarosynclib.h"

#include <QtCore/QObject>

#include <cstdint>

namespace HVX::CSyncEnums {
Q_NAMESPACE_EXPORT(HVX_SYNC_EXPORT)

// The kind of an item, as stored in the journal and read from the disk.
enum ItemType : uint8_t {
    ItemTypeFile = 0,
    ItemTypeSymLink = 1,
    ItemTypeDirectory = 2,
    ItemTypeUnsupported = 3,
    ItemTypeVirtualFile = 4,
    ItemTypeVirtualFileDownload = 5,
    ItemTypeVirtualFileDehydration = 6,
};
Q_ENUM_NS(ItemType)

}
