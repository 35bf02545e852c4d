#pragma once

#include "veltarosynclib.h"

#include <QtCore/QDebug>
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

// What a sync run does with an item; one bit per value, so code can test combinations.
enum SyncInstruction : uint16_t {
    CSYNC_INSTRUCTION_NONE = 1 << 1,
    CSYNC_INSTRUCTION_REMOVE = 1 << 2,
    CSYNC_INSTRUCTION_RENAME = 1 << 3,
    CSYNC_INSTRUCTION_NEW = 1 << 4,
    CSYNC_INSTRUCTION_CONFLICT = 1 << 5,
    CSYNC_INSTRUCTION_IGNORE = 1 << 6,
    CSYNC_INSTRUCTION_SYNC = 1 << 7,
    CSYNC_INSTRUCTION_ERROR = 1 << 8,
    CSYNC_INSTRUCTION_TYPE_CHANGE = 1 << 9,
    CSYNC_INSTRUCTION_UPDATE_METADATA = 1 << 10,
};
Q_ENUM_NS(SyncInstruction)

// Instructions that change something and so count in progress totals and shell states.
inline bool isCountedInstruction(SyncInstruction instruction)
{
    return !(instruction & (CSYNC_INSTRUCTION_NONE | CSYNC_INSTRUCTION_IGNORE | CSYNC_INSTRUCTION_ERROR | CSYNC_INSTRUCTION_UPDATE_METADATA));
}

// "SyncInstruction(" with the names of the set bits, joined as the meta-enum joins them, and ")".
HVX_SYNC_EXPORT QDebug operator<<(QDebug debug, SyncInstruction instruction);

// The instructions that write content to the destination.
inline bool writesContent(SyncInstruction instruction)
{
    return instruction & (CSYNC_INSTRUCTION_NEW | CSYNC_INSTRUCTION_CONFLICT | CSYNC_INSTRUCTION_SYNC | CSYNC_INSTRUCTION_TYPE_CHANGE);
}

}
