#pragma once

#include "veltarosynclib.h"

#include "common/result/result.h"
#include "platform/files.h"

#include <QtCore/QString>

#include <memory>
#include <optional>

namespace HVX {

// One handle on the content of a local file as discovery listed it: opened without following a link and
// without waiting for a peer, and checked to be a regular file with the listed inode. Everything read of the
// file comes from this handle, at offsets of its own so that several readers share it: a checksum and the
// body sent are of the same file even when another entry takes its name meanwhile.
class HVX_SYNC_EXPORT ListedFile
{
public:
    enum class Failure {
        // Nothing at the path.
        Gone,
        // Something else is there: a link, a FIFO, a device, a folder, another file.
        NotAsListed,
        // Another program holds the file without sharing it.
        Locked,
        Unreadable,
    };
    struct Error
    {
        Failure failure = Failure::Unreadable;
        QString message;

        // Nothing or something else at the path: the entry is no longer the file listed.
        bool notAsListed() const { return failure == Failure::Gone || failure == Failure::NotAsListed; }
    };

    // An inode of 0 takes any regular file at the path.
    static Result<std::shared_ptr<ListedFile>, Error> open(const QString &absolutePath, quint64 inode);
    ~ListedFile();
    ListedFile(const ListedFile &) = delete;
    ListedFile &operator=(const ListedFile &) = delete;

    const QString &path() const { return _path; }
    int handle() const { return _handle; }
    // What the handle told right after the open.
    const PlatformLayer::Files::Information &opened() const { return _opened; }
    // What it tells now: the file may be written meanwhile. None when that cannot be read.
    std::optional<PlatformLayer::Files::Information> now() const;
    // Whether the path still names this file (and not another that took its name).
    bool stillAtPath() const;

    // Reads up to length bytes at the offset: the count, 0 at the end of the file, -1 on failure.
    qint64 read(qint64 offset, char *data, qint64 length) const;
    // The text of the last failed read.
    QString errorString() const;

private:
    ListedFile(const QString &path, int handle, const PlatformLayer::Files::Information &opened);

    QString _path;
    int _handle;
    PlatformLayer::Files::Information _opened;
};

}
