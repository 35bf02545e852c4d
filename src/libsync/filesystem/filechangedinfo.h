#pragma once

#include "veltarosynclib.h"

#include "csyncenums/csyncenums.h"

#include <QtCore/QtGlobal>

#include <optional>

namespace HVX::FileSystem {

// What was last seen of a file, to tell whether it changed since.
struct HVX_SYNC_EXPORT FileChangedInfo
{
    qint64 size = 0;
    std::optional<qint64> modtime;
    std::optional<quint64> inode;
    CSyncEnums::ItemType type = CSyncEnums::ItemTypeUnsupported;
};

}
