#pragma once

#include "copyhookglobal.h"

#include <memory>
#include <optional>

namespace HVX::CopyHook {

// Read access to the current user's registry, shaped like the Win32 calls the copy hook makes, so that the
// buffer limits and the answers of the enumeration are the same on every platform.
class HVX_COPYHOOK_EXPORT Registry
{
public:
    enum class Status {
        Success,
        NoMoreItems, // ERROR_NO_MORE_ITEMS: the index is past the last entry
        MoreData, // ERROR_MORE_DATA: the name or the data does not fit the buffer
        Failed, // any other error, for example a key deleted meanwhile
    };

    enum class ValueType {
        None, // REG_NONE
        String, // REG_SZ
        ExpandString, // REG_EXPAND_SZ
        MultiString, // REG_MULTI_SZ
        Binary, // REG_BINARY and every other type
    };

    // One opened key; closed when destroyed.
    class HVX_COPYHOOK_EXPORT Key
    {
    public:
        virtual ~Key();

        // RegEnumKeyExW: `nameChars` holds the buffer's size in characters, the terminating zero included, and
        // receives the name's length without it.
        virtual Status enumSubkey(std::uint32_t index, char16_t *name, std::uint32_t *nameChars) = 0;
        // RegEnumValueW: as above for the name; `dataBytes` holds the data buffer's size in bytes and receives
        // the size of the value's data (the terminating zero of a text included when it was stored).
        virtual Status enumValue(std::uint32_t index, char16_t *name, std::uint32_t *nameChars, ValueType *type,
            unsigned char *data, std::uint32_t *dataBytes) = 0;
        // RegOpenKeyExW with KEY_READ below this key; null when it cannot be opened.
        virtual std::unique_ptr<Key> openSubkey(const Text &name) = 0;
        // A REG_SZ value of this key (the empty name for the default value), up to its first zero.
        virtual std::optional<Text> stringValue(const Text &name) = 0;
    };

    virtual ~Registry();

    // Opens a key below HKEY_CURRENT_USER for reading ("\" between the names); null when it cannot be opened.
    virtual std::unique_ptr<Key> openCurrentUser(const Text &path) = 0;
};

}
