/*
 * Opens a listed file once and serves all later questions from that one descriptor. open() finds
 * the parent folder beneath its sync root, opens the content there against the listed inode, and
 * sorts platform errors into the few failures callers act on. The object then owns the descriptor
 * until the last shared pointer to it goes. Only stillAtPath() goes back to the path.
 */
#include "filesystem/listedfile.h"

#include "common/filesystembase/filesystembase.h"
#include "common/utility/winutility.h"
#include "platform/syncroots.h"
#include "platform/winerror.h"

#include <QtCore/QCoreApplication>

#include <cerrno>
#include <cstring>


namespace HVX {

namespace {
    // Shared by all ListedFile objects of a thread. errorString() therefore has to be called on
    // the thread whose read failed, and before that thread reads again.
    thread_local int lastReadErrno = 0;
}

Result<std::shared_ptr<ListedFile>, ListedFile::Error> ListedFile::open(const QString &absolutePath, quint64 inode)
{
    const auto path = FileSystem::toFilesystemPath(absolutePath);
    // Below a sync root the file is opened in its folder as reached from the root, no link followed on the way.
    const auto parent = PlatformLayer::SyncRoots::parentOf(path, PlatformLayer::Folders::Access::ContentRead);
    // A parent folder that could not be reached becomes an ordinary open result, so the switch
    // below handles it too: a parent missing with PathNotFound ends as Gone. The descriptor passed
    // on belongs to parent, which has to outlive the call.
    const auto opened = !parent.belowRoot ? PlatformLayer::Files::openContent(path, inode)
        : parent.error != PlatformLayer::WinError::Success
        ? PlatformLayer::Files::OpenResult{PlatformLayer::Files::InvalidHandle, parent.error}
        : PlatformLayer::Files::openContentAt(parent.folder.fd(), parent.name, inode, path);
    const auto fail = [&](Failure failure, uint32_t code) {
        return Error{failure, Utility::formatWinError(static_cast<int32_t>(code))};
    };
    switch (opened.error) {
    case PlatformLayer::WinError::Success:
        break;
    case PlatformLayer::WinError::FileNotFound:
    case PlatformLayer::WinError::PathNotFound:
        return fail(Failure::Gone, opened.error);
    case PlatformLayer::WinError::FileInvalid:
        return Error{Failure::NotAsListed,
            QCoreApplication::translate("ListedFile", "»%1« is no longer the file that was listed").arg(absolutePath)};
    case PlatformLayer::WinError::SharingViolation:
    case PlatformLayer::WinError::LockViolation:
        return fail(Failure::Locked, opened.error);
    // Unlike Gone and NotAsListed, this says nothing about the entry having changed, so
    // notAsListed() stays false for it.
    default:
        return fail(Failure::Unreadable, opened.error);
    }
    uint32_t error = 0;
    const auto info = PlatformLayer::Files::information(opened.handle, &error);
    if (!info) {
        // No ListedFile owns the descriptor yet, so it would leak without this close; after
        // construction the destructor does it.
        PlatformLayer::Files::close(opened.handle);
        return fail(Failure::Unreadable, error);
    }
    return std::shared_ptr<ListedFile>(new ListedFile(absolutePath, opened.handle, *info));
}

ListedFile::ListedFile(const QString &path, int handle, const PlatformLayer::Files::Information &opened)
    : _path(path)
    , _handle(handle)
    , _opened(opened)
{
}

ListedFile::~ListedFile()
{
    PlatformLayer::Files::close(_handle);
}

std::optional<PlatformLayer::Files::Information> ListedFile::now() const
{
    return PlatformLayer::Files::information(_handle);
}

bool ListedFile::stillAtPath() const
{
    // A missing path gives no index and so false; a file that was renamed away and replaced gives
    // another inode.
    const auto index = PlatformLayer::Files::fileIndex(FileSystem::toFilesystemPath(_path));
    return index && *index == _opened.inode;
}

qint64 ListedFile::read(qint64 offset, char *data, qint64 length) const
{
    return PlatformLayer::Files::readContent(_handle, offset, data, length, &lastReadErrno);
}

QString ListedFile::errorString() const
{
    return QString::fromLocal8Bit(std::strerror(lastReadErrno));
}

}
