#pragma once

#include "registry.h"

#include <string>
#include <string_view>
#include <vector>

namespace HVX::CopyHook {

// One hive of the file-backed registry that the system's platform layer writes where Windows has none: an
// INI file in the format of Qt's settings class (sections, "key=value" lines, escaped key names and values),
// whose keys join the registry names with "/". The platform layer stores the default value under the name
// "@" and percent-encodes "%", "/" and a lone "@" inside names. Read with plain C++ for the copy hook.
class HVX_COPYHOOK_EXPORT IniHive
{
public:
    struct Value
    {
        Text name; // empty for the default value
        Registry::ValueType type = Registry::ValueType::None;
        // As the registry hands it out: a text in UTF-16 with its terminating zero, a list of such texts closed
        // by one more zero, or the bytes of binary data.
        std::vector<unsigned char> data;
    };

    struct Node
    {
        Text name;
        // Subkeys in the order the registry enumerates them: by name, ignoring letter case.
        std::vector<Node> children;
        // Values in the order of the file.
        std::vector<Value> values;

        const Node *child(const Text &name) const;
    };

    // Reads the whole file; false when it cannot be read.
    bool load(const std::string &filePath);
    const Node &root() const { return _root; }

    // The parts of the format, for the reader and its tests.
    static Text unescapedKey(std::string_view escaped);
    static Value parsedValue(std::string_view raw);
    // The platform layer's encoding of one registry name inside a key.
    static Text decodedName(const Text &name);

private:
    void parse(std::string_view content);
    void store(const Text &fullKey, std::string_view raw);

    Node _root;
};

}
