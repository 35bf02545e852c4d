/*
 * Keeps one native handle under a single owner: construction pairs it with a close function and an
 * error code, a move empties the source, and the destructor ends in close().
 */
#include "common/utility/handle.h"

#include "common/utility/winutility.h"
#include "platform/files.h"
#include "platform/winerror.h"

namespace HVX::Utility {

Handle::Handle(NativeHandle handle, CloseFunction &&close, uint32_t error)
    : _handle(handle)
    , _close(std::move(close))
    , _error(error)
{
    // A code passed in by the caller wins, so createHandle() keeps the one that open reported.
    if (_handle == InvalidHandleValue && _error == 0) {
        _error = PlatformLayer::WinError::lastError();
    }
}

Handle::Handle(NativeHandle handle)
    : Handle(handle, &PlatformLayer::Files::close)
{
}

Handle::~Handle()
{
    close();
}

Handle::Handle(Handle &&other) noexcept
    : _handle(std::exchange(other._handle, InvalidHandleValue))
    , _close(std::move(other._close))
    , _error(std::exchange(other._error, 0))
    , _path(std::move(other._path))
{
    // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
    other._close = nullptr;
    other._path.clear();
}

Handle &Handle::operator=(Handle &&other) noexcept
{
    if (this != &other) {
        // The old handle has to go before _close is overwritten, since it may need a different
        // function.
        close();
        _handle = std::exchange(other._handle, InvalidHandleValue);
        _close = std::move(other._close);
        other._close = nullptr;
        _error = std::exchange(other._error, 0);
        _path = std::move(other._path);
        other._path.clear();
    }
    return *this;
}

Handle Handle::createHandle(const std::filesystem::path &path, const CreateHandleParameter &parameter)
{
    const auto opened = PlatformLayer::Files::open(path, parameter.accessMode, parameter.shareMode, parameter.creationDisposition,
        parameter.followSymlinks, parameter.async);
    Handle out(opened.handle, &PlatformLayer::Files::close, opened.error);
    out._path = path;
    return out;
}

void Handle::close()
{
    if (_handle != InvalidHandleValue) {
        if (_close) {
            _close(_handle);
        }
        // Makes a second close(), such as the destructor's after an explicit call, do nothing.
        _handle = InvalidHandleValue;
    }
}

Handle::NativeHandle Handle::release()
{
    // From here on the caller has to close the handle.
    return std::exchange(_handle, InvalidHandleValue);
}

QString Handle::errorMessage() const
{
    return formatWinError(static_cast<int32_t>(_error));
}

}
