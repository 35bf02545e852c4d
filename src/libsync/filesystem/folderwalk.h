#pragma once

#include "veltarosynclib.h"

#include "platform/folders.h"

#include <QtCore/QString>

#include <filesystem>
#include <functional>
#include <vector>

namespace HVX {

// A folder read through its handle: opened beneath its sync root (outside any by its path, not followed when it
// is a link), and each folder below it opened in the one that listed it, never through a link, and checked to be
// the folder that listing gave. What is done to an entry found this way goes through the same handle.
class HVX_SYNC_EXPORT WalkedFolder
{
public:
    struct Entry
    {
        std::filesystem::path name;
        QString path;
        // A folder on the same device: a link or a junction is no folder to enter.
        bool isDir = false;
        quint64 inode = 0;
    };

    static WalkedFolder open(const QString &path, PlatformLayer::Folders::Access access);
    // A folder entry of this one, opened in it; FileInvalid when it is a link or another folder by now.
    WalkedFolder child(const Entry &entry, PlatformLayer::Folders::Access access) const;

    bool isValid() const { return _handle.isValid(); }
    uint32_t error() const { return _error; }
    // Not the folder that was listed (a link, another entry): the caller leaves it as it is.
    bool notAsListed() const;
    int fd() const { return _handle.fd(); }
    const QString &path() const { return _path; }

    // The entries, without "." and "..", in no particular order.
    std::vector<Entry> entries() const;

    // Visits every entry below the folder at the path, a folder before what it holds, as long as visit answers
    // true. False when the walk stopped or a folder could not be opened as listed (notAsListed then tells why).
    static bool walk(const QString &path, PlatformLayer::Folders::Access access, const std::function<bool(const Entry &)> &visit,
        bool *notAsListed = nullptr);

private:
    WalkedFolder(PlatformLayer::Folders::Handle handle, uint32_t error, QString path, quint64 device);

    PlatformLayer::Folders::Handle _handle;
    uint32_t _error = 0;
    QString _path;
    quint64 _device = 0;
};

}
