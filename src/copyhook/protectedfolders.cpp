#include "protectedfolders.h"

#include "paths.h"
#include "registry.h"

#include <algorithm>
#include <array>

namespace HVX::CopyHook {

const char16_t protectedFoldersKey[] = u"Software\\Veltaro\\Pelmor Docs\\Protected";

namespace {
    // The data read and the zero put after it: a value of the full size without a zero of its own still
    // fits.
    using DataBuffer = std::array<char16_t, valueDataBytes / sizeof(char16_t) + 1>;
    static_assert(sizeof(DataBuffer) >= valueDataBytes + sizeof(char16_t));

    void readSubkey(Registry::Key &key, const Text &subkey, std::vector<ProtectedFolder> &out)
    {
        DataBuffer data;
        for (std::uint32_t index = 0;; ++index) {
            char16_t name[valueNameChars];
            std::uint32_t nameChars = valueNameChars;
            auto type = Registry::ValueType::None;
            std::uint32_t dataBytes = valueDataBytes;
            const auto status = key.enumValue(index, name, &nameChars, &type, reinterpret_cast<unsigned char *>(data.data()), &dataBytes);
            if (status == Registry::Status::MoreData) {
                continue; // a name or a text too long for the buffers: left out
            }
            if (status != Registry::Status::Success) {
                // The end of the values, or a key that went away meanwhile, which would fail at every index.
                return;
            }
            if (type != Registry::ValueType::String) {
                continue;
            }
            const auto chars = std::min(dataBytes, valueDataBytes) / sizeof(char16_t);
            data[chars] = 0;
            const Text text(data.data());
            const auto bar = text.find(u'|');
            if (bar == Text::npos) {
                continue;
            }
            Text path = trimTrailingSeparators(text.substr(bar + 1));
            if (path.empty()) {
                continue; // "root|" names no folder
            }
            out.push_back({text.substr(0, bar), std::move(path), subkey});
        }
    }
}

std::vector<ProtectedFolder> loadProtectedFolders(Registry &registry)
{
    std::vector<ProtectedFolder> out;
    const auto key = registry.openCurrentUser(protectedFoldersKey);
    if (!key) {
        return out;
    }
    for (std::uint32_t index = 0;; ++index) {
        char16_t name[subkeyNameChars];
        std::uint32_t nameChars = subkeyNameChars;
        if (key->enumSubkey(index, name, &nameChars) != Registry::Status::Success) {
            break; // no more subkeys, or a name too long, which ends the enumeration as well
        }
        const Text subkey(name, std::min(nameChars, subkeyNameChars - 1));
        if (const auto account = key->openSubkey(subkey)) {
            readSubkey(*account, subkey, out);
        }
    }
    return out;
}

}
