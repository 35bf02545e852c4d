#pragma once

#include "registry.h"

namespace HVX::CopyHook {

// The current user's registry through the Win32 calls.
class Win32Registry : public Registry
{
public:
    std::unique_ptr<Key> openCurrentUser(const Text &path) override;
};

}
