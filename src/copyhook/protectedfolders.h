#pragma once

#include "copyhookglobal.h"

#include <vector>

namespace HVX::CopyHook {

class Registry;

// One folder the Ordivo integration protects, as the GUI program writes it for an account.
struct ProtectedFolder
{
    Text kind; // "root", "group:projects", "group:future", "space:project", "space:future", ...
    Text path; // normalised by trimTrailingSeparators
    Text subkey; // the account's key: ties a future project to the projects folder of the same account
};

// The key below HKEY_CURRENT_USER: "Software", the vendor, the display name and "Protected". The theme's names,
// built in because the copy hook cannot ask the theme.
HVX_COPYHOOK_EXPORT extern const char16_t protectedFoldersKey[];

// Buffer limits of one read: subkey names up to 255 characters, value names up to 63, data up to 4094 bytes.
inline constexpr std::uint32_t subkeyNameChars = 256;
inline constexpr std::uint32_t valueNameChars = 64;
inline constexpr std::uint32_t valueDataBytes = 4094;

// Reads every account's protected folders anew, in the registry's order of subkeys and values. Entries that
// cannot be read, are not REG_SZ, lack "|" or name no path are left out; without the key the list is empty.
HVX_COPYHOOK_EXPORT std::vector<ProtectedFolder> loadProtectedFolders(Registry &registry);

}
