/*
 * Translates errors between errno values, Windows codes and text. The errno of a failed call
 * becomes a code in fromErrno, directly or through lastError, and systemMessage turns a code into
 * words. An errno without a counterpart travels inside its code and is unpacked again for the
 * text, so both functions must agree on the flag.
 */
#include "platform/winerror.h"

#include <QtCore/QCoreApplication>

#include <cerrno>
#include <cstring>

namespace HVX::PlatformLayer::WinError {

uint32_t fromErrno(int errnoValue)
{
    switch (errnoValue) {
    case 0:
        return Success;
    case ENOENT:
        return FileNotFound;
    case ENOTDIR:
        return PathNotFound;
    // Four causes share one code, so a caller can no longer tell a read-only file system from a
    // missing permission.
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return AccessDenied;
    case EBADF:
        return InvalidHandle;
    case EXDEV:
        return NotSameDevice;
    case EBUSY:
    case ETXTBSY:
        return SharingViolation;
    // On Linux EAGAIN has the same value, so it lands here too and cannot have a case label of its
    // own.
    case EWOULDBLOCK:
        return LockViolation;
    // The result is 183, not FileExists (80); a test of a mapped errno must compare with
    // AlreadyExists.
    case EEXIST:
        return AlreadyExists;
    case EINVAL:
        return InvalidParameter;
    case ENOSPC:
        return DiskFull;
    case ENOTEMPTY:
        return DirNotEmpty;
    case ENAMETOOLONG:
        return FilenameTooLong;
    default:
        // EIO, which is 5 on Linux, becomes 0x20000005. The flag keeps it from being read as
        // Windows code 5, AccessDenied.
        return ErrnoFlag | static_cast<uint32_t>(errnoValue);
    }
}

uint32_t lastError()
{
    // Must run straight after the failing call, since a library call in between may change errno.
    // It does not tell whether a call failed at all.
    return fromErrno(errno);
}

std::optional<QString> systemMessage(uint32_t code)
{
    // Only the top three bits are compared, and they must be exactly the flag: 0x20000005 matches
    // and hands 5 to strerror.
    if ((code & 0xE0000000) == ErrnoFlag) {
        const int e = static_cast<int>(code & ~ErrnoFlag);
        return QString::fromLocal8Bit(std::strerror(e));
    }
    // An HRESULT made from a Windows error code reads as that code.
    if ((code & 0xFFFF0000) == 0x80070000) {
        // 0x80070005 is looked up as 5, "Access is denied." The masked value fits in 16 bits and
        // matches neither test above, so the recursion goes one level deep.
        return systemMessage(code & 0xFFFF);
    }
    switch (code) {
    case 0x80004001:
        return QStringLiteral("Not implemented");
    case 0x80004005:
        return QStringLiteral("Unspecified error");
    case Success:
        return QStringLiteral("The operation completed successfully.");
    case FileNotFound:
        return QStringLiteral("The file was not found.");
    case PathNotFound:
        return QStringLiteral("The path was not found.");
    case AccessDenied:
        return QStringLiteral("Access is denied.");
    case InvalidHandle:
        return QStringLiteral("The handle is invalid.");
    case NotSameDevice:
        return QStringLiteral("The file cannot be moved to a different disk drive.");
    case SharingViolation:
        return QStringLiteral("The file is being used by another process.");
    case LockViolation:
        return QStringLiteral("Another process has locked a portion of the file.");
    case FileExists:
        return QStringLiteral("The file exists.");
    case InvalidParameter:
        return QStringLiteral("The parameter is incorrect.");
    case DiskFull:
        return QStringLiteral("There is not enough space on the disk.");
    case DirNotEmpty:
        return QStringLiteral("The directory is not empty.");
    case AlreadyExists:
        return QStringLiteral("Cannot create a file when that file already exists.");
    case FilenameTooLong:
        return QStringLiteral("The file name or extension is too long.");
    case InsufficientBuffer:
        return QStringLiteral("The data area passed to a system call is too small.");
    case MoreData:
        return QStringLiteral("More data is available.");
    case NotADirectory:
        return QStringLiteral("The directory name is invalid.");
    case CloudFileProviderNotRunning:
        return QStringLiteral("The cloud file provider is not running.");
    case NotACloudFile:
        return QStringLiteral("The file is not a cloud file.");
    case CloudFileNotInSync:
        return QStringLiteral("The file is not in sync with the cloud.");
    case CloudFileAlreadyConnected:
        return QStringLiteral("The cloud sync root is already connected with another cloud sync provider.");
    case CloudFileInvalidRequest:
        return QStringLiteral("The cloud operation is invalid.");
    case CloudFileNotUnderSyncRoot:
        return QStringLiteral("The operation is only supported on files under a cloud sync root.");
    case CloudFilePinned:
        return QStringLiteral("The operation cannot be performed on cloud files in use.");
    case CloudFileRequestAborted:
        return QStringLiteral("The cloud operation was aborted.");
    case FileInvalid:
        return QStringLiteral("The volume for a file has been externally altered so that the opened file is no longer valid.");
    case NotFound:
        return QStringLiteral("Element not found.");
    default:
        // No value, rather than an empty text, lets the caller tell that the code is not known
        // here.
        return std::nullopt;
    }
}

}
