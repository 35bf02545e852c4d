/*
 * Implements the registry interface with Win32 calls. openCurrentUser opens a key below
 * HKEY_CURRENT_USER and hands the handle to a Win32Key, which enumerates, opens child keys and
 * reads texts until its destructor closes the handle. Win32 error codes and value types are
 * translated into the interface's enums on the way out.
 */
#include "win32registry.h"

#include <windows.h>

#include <vector>

namespace HVX::CopyHook {

namespace {
    // The pointer casts between char16_t and wchar_t rely on both having the same size.
    static_assert(sizeof(wchar_t) == sizeof(char16_t));

    // The pointer belongs to the text and is valid only while that text lives unchanged.
    LPCWSTR wide(const Text &text)
    {
        return reinterpret_cast<LPCWSTR>(text.c_str());
    }

    Registry::Status statusOf(LONG result)
    {
        switch (result) {
        case ERROR_SUCCESS:
            return Registry::Status::Success;
        case ERROR_NO_MORE_ITEMS:
            return Registry::Status::NoMoreItems;
        case ERROR_MORE_DATA:
            return Registry::Status::MoreData;
        default:
            return Registry::Status::Failed;
        }
    }

    Registry::ValueType typeOf(DWORD type)
    {
        switch (type) {
        case REG_NONE:
            return Registry::ValueType::None;
        case REG_SZ:
            return Registry::ValueType::String;
        case REG_EXPAND_SZ:
            return Registry::ValueType::ExpandString;
        case REG_MULTI_SZ:
            return Registry::ValueType::MultiString;
        default:
            return Registry::ValueType::Binary;
        }
    }

    class Win32Key : public Registry::Key
    {
    public:
        explicit Win32Key(HKEY key)
            : _key(key)
        {
        }
        ~Win32Key() override { RegCloseKey(_key); }

        Registry::Status enumSubkey(std::uint32_t index, char16_t *name, std::uint32_t *nameChars) override
        {
            // DWORD and std::uint32_t are different types on Windows, so the length goes in and
            // comes back through a local copy.
            DWORD chars = *nameChars;
            const auto status = statusOf(RegEnumKeyExW(_key, index, reinterpret_cast<LPWSTR>(name), &chars, nullptr, nullptr, nullptr, nullptr));
            *nameChars = chars;
            return status;
        }

        Registry::Status enumValue(std::uint32_t index, char16_t *name, std::uint32_t *nameChars, Registry::ValueType *type,
            unsigned char *data, std::uint32_t *dataBytes) override
        {
            DWORD chars = *nameChars;
            DWORD rawType = REG_NONE;
            // A null size pointer is passed on as null, which Win32 accepts only together with a
            // null data pointer.
            DWORD bytes = dataBytes ? *dataBytes : 0;
            const auto status = statusOf(RegEnumValueW(_key, index, reinterpret_cast<LPWSTR>(name), &chars, nullptr, &rawType,
                reinterpret_cast<LPBYTE>(data), dataBytes ? &bytes : nullptr));
            *nameChars = chars;
            if (type) {
                *type = typeOf(rawType);
            }
            if (dataBytes) {
                *dataBytes = bytes;
            }
            return status;
        }

        std::unique_ptr<Registry::Key> openSubkey(const Text &childName) override
        {
            HKEY child = nullptr;
            if (RegOpenKeyExW(_key, wide(childName), 0, KEY_READ, &child) != ERROR_SUCCESS) {
                return nullptr;
            }
            return std::make_unique<Win32Key>(child);
        }

        std::optional<Text> stringValue(const Text &valueName) override
        {
            // The first call asks only for the size, the second reads. A text that grows in
            // between no longer fits, and the result is then empty.
            DWORD bytes = 0;
            if (RegGetValueW(_key, nullptr, wide(valueName), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
                return {};
            }
            // One character more than the size asks for: 10 bytes give 6 characters, and an odd 11
            // bytes still fit into 12.
            std::vector<char16_t> buffer(bytes / sizeof(char16_t) + 1, 0);
            bytes = static_cast<DWORD>(buffer.size() * sizeof(char16_t));
            if (RegGetValueW(_key, nullptr, wide(valueName), RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes) != ERROR_SUCCESS) {
                return {};
            }
            // Building the text stops at the first zero, and this one ends it inside the buffer.
            buffer.back() = 0;
            return Text(buffer.data());
        }

    private:
        HKEY _key;
    };
}

std::unique_ptr<Registry::Key> Win32Registry::openCurrentUser(const Text &path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, wide(path), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return nullptr;
    }
    return std::make_unique<Win32Key>(key);
}

}
