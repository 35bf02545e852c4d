#include "scriptedregistry.h"

#include <algorithm>
#include <cstring>

namespace HVX::Test {

namespace {
    using CopyHook::Registry;
    using CopyHook::Text;

    Registry::Status copyName(const Text &source, char16_t *name, std::uint32_t *nameChars)
    {
        if (source.size() + 1 > *nameChars) {
            return Registry::Status::MoreData;
        }
        std::copy(source.begin(), source.end(), name);
        name[source.size()] = 0;
        *nameChars = static_cast<std::uint32_t>(source.size());
        return Registry::Status::Success;
    }

    class SubkeyKey : public Registry::Key
    {
    public:
        SubkeyKey(ScriptedRegistry &registry, const ScriptedRegistry::Subkey &subkey)
            : _registry(registry)
            , _subkey(subkey)
        {
        }
        Registry::Status enumSubkey(std::uint32_t, char16_t *, std::uint32_t *) override { return Registry::Status::NoMoreItems; }
        Registry::Status enumValue(std::uint32_t index, char16_t *name, std::uint32_t *nameChars, Registry::ValueType *type,
            unsigned char *data, std::uint32_t *dataBytes) override
        {
            if (++_registry.valueCalls > 100000) {
                return Registry::Status::NoMoreItems; // a reader that never stops
            }
            if (_subkey.failing) {
                return Registry::Status::Failed;
            }
            if (index >= _subkey.values.size()) {
                return Registry::Status::NoMoreItems;
            }
            const auto &value = _subkey.values[index];
            if (const auto status = copyName(value.name, name, nameChars); status != Registry::Status::Success) {
                return status;
            }
            *type = value.type;
            std::memcpy(data, value.data.data(), std::min<std::size_t>(value.data.size(), *dataBytes));
            *dataBytes = value.reportedBytes;
            return Registry::Status::Success;
        }
        std::unique_ptr<Registry::Key> openSubkey(const Text &) override { return nullptr; }
        std::optional<Text> stringValue(const Text &) override { return {}; }

    private:
        ScriptedRegistry &_registry;
        const ScriptedRegistry::Subkey &_subkey;
    };

    class RootKey : public Registry::Key
    {
    public:
        explicit RootKey(ScriptedRegistry &registry)
            : _registry(registry)
        {
        }
        Registry::Status enumSubkey(std::uint32_t index, char16_t *name, std::uint32_t *nameChars) override
        {
            if (index >= _registry.subkeys.size()) {
                return Registry::Status::NoMoreItems;
            }
            return copyName(_registry.subkeys[index].name, name, nameChars);
        }
        Registry::Status enumValue(std::uint32_t, char16_t *, std::uint32_t *, Registry::ValueType *, unsigned char *, std::uint32_t *) override
        {
            return Registry::Status::NoMoreItems;
        }
        std::unique_ptr<Registry::Key> openSubkey(const Text &name) override
        {
            for (const auto &subkey : _registry.subkeys) {
                if (subkey.name == name) {
                    return std::make_unique<SubkeyKey>(_registry, subkey);
                }
            }
            return nullptr;
        }
        std::optional<Text> stringValue(const Text &) override { return {}; }

    private:
        ScriptedRegistry &_registry;
    };
}

std::unique_ptr<Registry::Key> ScriptedRegistry::openCurrentUser(const Text &path)
{
    if (path != u"Software\\Veltaro\\Pelmor Docs\\Protected") {
        return nullptr;
    }
    return std::make_unique<RootKey>(*this);
}

}
