#pragma once

#include "veltarosynclib.h"

#include <QtCore/QString>

// Volume queries: free space (statvfs) and the file-system name (statfs), named as Windows names them.
namespace HVX::PlatformLayer::Volumes {

// Bytes available to the calling user on the volume of the path; -1 when that cannot be read.
HVX_SYNC_EXPORT qint64 freeSpace(const QString &path);

// The file-system name of the volume holding an absolute path ("NTFS", "FAT32", "ext4", ...); empty when
// it cannot be read.
HVX_SYNC_EXPORT QString fileSystemName(const QString &path);

// Tests: makes every path inside the folder report the given file-system name (for example "FAT" or "ReFS",
// which Linux volumes cannot be); an empty name removes the override.
HVX_SYNC_EXPORT void setFileSystemNameForTesting(const QString &folder, const QString &name);

}
