#pragma once

#include "veltarosynclib.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>

// Windows error codes as the rest of the library sees them. On Linux the file calls report errno, which is
// mapped here onto the Windows codes the callers test for; an errno without a Windows counterpart is kept in
// the application-defined range (bit 29 set) so that its text is not lost.
namespace HVX::PlatformLayer::WinError {

constexpr uint32_t Success = 0;
constexpr uint32_t FileNotFound = 2;
constexpr uint32_t PathNotFound = 3;
constexpr uint32_t AccessDenied = 5;
constexpr uint32_t InvalidHandle = 6;
constexpr uint32_t NotSameDevice = 17;
constexpr uint32_t SharingViolation = 32;
constexpr uint32_t LockViolation = 33;
constexpr uint32_t FileExists = 80;
constexpr uint32_t InvalidParameter = 87;
constexpr uint32_t DiskFull = 112;
constexpr uint32_t DirNotEmpty = 145;
constexpr uint32_t AlreadyExists = 183;
constexpr uint32_t FilenameTooLong = 206;
constexpr uint32_t InsufficientBuffer = 122;
constexpr uint32_t MoreData = 234;
constexpr uint32_t NotADirectory = 267;
constexpr uint32_t CloudFileProviderNotRunning = 362;
constexpr uint32_t NotACloudFile = 376;
constexpr uint32_t CloudFileNotInSync = 377;
constexpr uint32_t CloudFileAlreadyConnected = 378;
constexpr uint32_t CloudFileInvalidRequest = 380;
constexpr uint32_t CloudFileNotUnderSyncRoot = 389;
constexpr uint32_t CloudFilePinned = 392;
constexpr uint32_t CloudFileRequestAborted = 395;
constexpr uint32_t FileInvalid = 1006;
constexpr uint32_t NotFound = 1168;
constexpr uint32_t ErrnoFlag = 0x20000000;

// The HRESULT that carries a Windows error code (HRESULT_FROM_WIN32).
constexpr int32_t hresultFromWin32(uint32_t code)
{
    return code == Success ? 0 : static_cast<int32_t>((code & 0xFFFF) | 0x80070000);
}

HVX_SYNC_EXPORT uint32_t fromErrno(int errnoValue);
// The calling thread's last error (errno on Linux), as a Windows code.
HVX_SYNC_EXPORT uint32_t lastError();
// The system's text for a code, without a trailing line break; none when the system has no text for it.
HVX_SYNC_EXPORT std::optional<QString> systemMessage(uint32_t code);

}
