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
constexpr uint32_t ErrnoFlag = 0x20000000;

HVX_SYNC_EXPORT uint32_t fromErrno(int errnoValue);
// The calling thread's last error (errno on Linux), as a Windows code.
HVX_SYNC_EXPORT uint32_t lastError();
// The system's text for a code, without a trailing line break; none when the system has no text for it.
HVX_SYNC_EXPORT std::optional<QString> systemMessage(uint32_t code);

}
