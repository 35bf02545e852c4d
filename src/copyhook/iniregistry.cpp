#include "iniregistry.h"

#include "inihive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace HVX::CopyHook {

namespace {
    class IniKey : public Registry::Key
    {
    public:
        IniKey(std::shared_ptr<const IniHive> hive, const IniHive::Node *node)
            : _hive(std::move(hive))
            , _node(node)
        {
        }

        Registry::Status enumSubkey(std::uint32_t index, char16_t *name, std::uint32_t *nameChars) override
        {
            if (index >= _node->children.size()) {
                return Registry::Status::NoMoreItems;
            }
            return copyName(_node->children[index].name, name, nameChars);
        }

        Registry::Status enumValue(std::uint32_t index, char16_t *name, std::uint32_t *nameChars, Registry::ValueType *type,
            unsigned char *data, std::uint32_t *dataBytes) override
        {
            if (index >= _node->values.size()) {
                return Registry::Status::NoMoreItems;
            }
            const auto &value = _node->values[index];
            if (const auto status = copyName(value.name, name, nameChars); status != Registry::Status::Success) {
                return status;
            }
            if (type) {
                *type = value.type;
            }
            if (dataBytes) {
                const auto size = static_cast<std::uint32_t>(value.data.size());
                const bool fits = size <= *dataBytes;
                *dataBytes = size;
                if (data && !fits) {
                    return Registry::Status::MoreData;
                }
                if (data && size > 0) {
                    std::memcpy(data, value.data.data(), size);
                }
            }
            return Registry::Status::Success;
        }

        std::unique_ptr<Registry::Key> openSubkey(const Text &childName) override
        {
            const auto *child = _node->child(childName);
            return child ? std::make_unique<IniKey>(_hive, child) : nullptr;
        }

        std::optional<Text> stringValue(const Text &valueName) override
        {
            for (const auto &value : _node->values) {
                if (value.name == valueName && value.type == Registry::ValueType::String) {
                    Text text(value.data.size() / sizeof(char16_t), u'\0');
                    std::memcpy(text.data(), value.data.data(), text.size() * sizeof(char16_t));
                    return text.substr(0, text.find(u'\0'));
                }
            }
            return {};
        }

    private:
        static Registry::Status copyName(const Text &source, char16_t *name, std::uint32_t *nameChars)
        {
            if (source.size() + 1 > *nameChars) {
                return Registry::Status::MoreData;
            }
            std::copy(source.begin(), source.end(), name);
            name[source.size()] = 0;
            *nameChars = static_cast<std::uint32_t>(source.size());
            return Registry::Status::Success;
        }

        std::shared_ptr<const IniHive> _hive;
        const IniHive::Node *_node;
    };
}

IniRegistry::IniRegistry(std::string directory)
    : _directory(std::move(directory))
{
}

std::string IniRegistry::standardDirectory()
{
    std::string config;
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        config = xdg;
    } else if (const char *home = std::getenv("HOME"); home && *home) {
        config = std::string(home) + "/.config";
    } else {
        config = "/.config";
    }
    return config + "/veltaro-registry";
}

std::unique_ptr<Registry::Key> IniRegistry::openCurrentUser(const Text &path)
{
    auto hive = std::make_shared<IniHive>();
    if (!hive->load(_directory + "/HKEY_CURRENT_USER.ini")) {
        return nullptr;
    }
    const IniHive::Node *node = &hive->root();
    std::size_t from = 0;
    while (node && from <= path.size()) {
        auto separator = path.find(u'\\', from);
        if (separator == Text::npos) {
            separator = path.size();
        }
        if (separator > from) {
            node = node->child(path.substr(from, separator - from));
        }
        from = separator + 1;
    }
    if (!node) {
        return nullptr;
    }
    return std::make_unique<IniKey>(std::move(hive), node);
}

}
