#pragma once

#include "veltarosynclib.h"

#include <QtCore/QString>

// Volume queries: free space (statvfs), the file-system name and the drive type (statfs), named as Windows
// names them.
namespace HVX::PlatformLayer::Volumes {

// The values of GetDriveTypeW.
enum class DriveType {
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

// Bytes available to the calling user on the volume of the path; -1 when that cannot be read.
HVX_SYNC_EXPORT qint64 freeSpace(const QString &path);

// Tests: makes every path inside the folder report the given free bytes, for instance a small volume that
// passes the free-space checks and fills up later; a negative value removes the override.
HVX_SYNC_EXPORT void setFreeSpaceForTesting(const QString &folder, qint64 bytes);

// The file-system name of the volume holding an absolute path ("NTFS", "FAT32", "ext4", ...); empty when
// it cannot be read.
HVX_SYNC_EXPORT QString fileSystemName(const QString &path);

// Tests: makes every path inside the folder report the given file-system name (for example "FAT" or "ReFS",
// which Linux volumes cannot be); an empty name removes the override.
HVX_SYNC_EXPORT void setFileSystemNameForTesting(const QString &folder, const QString &name);

// The longest file name, in bytes of its encoded form, that the volume holding the path takes (the nearest
// existing parent is asked when the path does not exist yet); 255 when that cannot be read.
HVX_SYNC_EXPORT qsizetype maxNameBytes(const QString &path);

// The type of the drive holding an absolute path: network file systems are Remote, memory ones RamDisk;
// NoRootDir when the path is not absolute or its volume cannot be read.
HVX_SYNC_EXPORT DriveType driveType(const QString &path);

// Tests: makes every path inside the folder report the given drive type; Unknown removes the override.
HVX_SYNC_EXPORT void setDriveTypeForTesting(const QString &folder, DriveType type);

}
