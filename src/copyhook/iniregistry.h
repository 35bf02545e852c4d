#pragma once

#include "registry.h"

#include <string>

namespace HVX::CopyHook {

// The current user's registry where Windows has none: the hive file "HKEY_CURRENT_USER.ini" of the system's
// file-backed registry, read anew each time a key below the hive is opened.
class HVX_COPYHOOK_EXPORT IniRegistry : public Registry
{
public:
    explicit IniRegistry(std::string directory = standardDirectory());

    // "veltaro-registry" in the user's configuration folder, where the platform layer keeps it by default.
    static std::string standardDirectory();

    std::unique_ptr<Key> openCurrentUser(const Text &path) override;

private:
    std::string _directory;
};

}
