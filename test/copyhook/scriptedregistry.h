#pragma once

#include "copyhook/registry.h"

#include <map>
#include <vector>

namespace HVX::Test {

// Hands out raw registry data that the file-backed registry cannot hold: texts without their zero, other
// types of text, sizes a misbehaving source reports, keys that fail on every call.
class ScriptedRegistry : public CopyHook::Registry
{
public:
    struct Value
    {
        CopyHook::Text name;
        ValueType type;
        std::vector<unsigned char> data;
        std::uint32_t reportedBytes; // the size the call reports; the data written never exceeds the buffer
    };
    struct Subkey
    {
        CopyHook::Text name;
        std::vector<Value> values;
        bool failing = false; // every value call fails, as for a key deleted meanwhile
    };

    std::vector<Subkey> subkeys;
    int valueCalls = 0;

    std::unique_ptr<Key> openCurrentUser(const CopyHook::Text &path) override;
};

}
