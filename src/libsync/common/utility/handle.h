#pragma once

#include "veltarosynclib.h"

#include <QtCore/QString>

#include <cstdint>
#include <filesystem>
#include <functional>

namespace HVX::Utility {

// Owns one open file handle (a file descriptor on Linux) with the function that closes it, the error code of
// a failed open and the path it was opened for. Move-only; a moved-to handle keeps all four, so a failed
// open still reports its error after being passed on.
class HVX_SYNC_EXPORT Handle
{
public:
    using NativeHandle = int;
    using CloseFunction = std::function<void(NativeHandle)>;
    static constexpr NativeHandle InvalidHandleValue = -1;

    struct CreateHandleParameter
    {
        uint32_t accessMode = 0;
        uint32_t shareMode = 0;
        uint32_t creationDisposition = 0;
        bool followSymlinks = true;
        bool async = false;
    };

    Handle() = default;
    // An invalid handle without an error code takes the calling thread's last error.
    Handle(NativeHandle handle, CloseFunction &&close, uint32_t error = 0);
    explicit Handle(NativeHandle handle);
    ~Handle();

    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    Handle(Handle &&other) noexcept;
    // Closes the handle held so far and takes over the other's.
    Handle &operator=(Handle &&other) noexcept;

    static Handle createHandle(const std::filesystem::path &path, const CreateHandleParameter &parameter);

    void close();
    NativeHandle release();

    const NativeHandle &handle() const { return _handle; }
    explicit operator NativeHandle() const { return _handle; }
    explicit operator bool() const { return _handle != InvalidHandleValue; }

    uint32_t error() const { return _error; }
    bool hasError() const { return _error != 0; }
    QString errorMessage() const;
    const std::filesystem::path &path() const { return _path; }

private:
    NativeHandle _handle = InvalidHandleValue;
    CloseFunction _close;
    uint32_t _error = 0;
    std::filesystem::path _path;
};

}
