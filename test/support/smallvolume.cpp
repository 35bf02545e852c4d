/*
 * Mounts a tmpfs of a given size and overrides the free space reported for its folder, so that
 * writes run into a full disk that was not foreseen. fill uses up the room with one file and
 * makeRoom removes it. Without the mount, fill returns false.
 */
#include "support/smallvolume.h"

#include "platform/volumes.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace HVX::Test {

SmallVolume::SmallVolume(const QString &folder, qint64 bytes)
    : _folder(folder)
{
    const QByteArray options = "size=" + QByteArray::number(bytes);
    _mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
    if (_mounted) {
        // 10^12 bytes, far more than the volume is meant to hold.
        PlatformLayer::Volumes::setFreeSpaceForTesting(folder, 1000LL * 1000 * 1000 * 1000);
    }
}

SmallVolume::~SmallVolume()
{
    if (_mounted) {
        PlatformLayer::Volumes::setFreeSpaceForTesting(_folder, -1);
        ::umount2(QFile::encodeName(_folder).constData(), MNT_DETACH);
    }
}

QString SmallVolume::fillerPath() const
{
    return QDir(_folder).filePath(QStringLiteral("filler"));
}

bool SmallVolume::fill()
{
    if (!_mounted) {
        return false;
    }
    const int fd = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) {
        return false;
    }
    // Blocks first, then what is left a byte at a time.
    const QByteArray block(4096, 'f');
    // Each pass ends at the first write that is short or fails. The single bytes use up what a
    // 4096-byte block no longer fits into.
    for (const qsizetype size : {block.size(), qsizetype(1)}) {
        while (::write(fd, block.constData(), static_cast<size_t>(size)) == size) {
        }
    }
    // Set by the failed one-byte write, and read before close can change it.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

bool SmallVolume::makeRoom()
{
    return QFile::remove(fillerPath());
}

}
