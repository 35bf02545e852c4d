#include "inihive.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace HVX::CopyHook {

namespace {
    void appendUtf8(Text &out, std::string_view bytes)
    {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const auto lead = static_cast<unsigned char>(bytes[i]);
            std::size_t extra = 0;
            char32_t code = 0;
            if (lead < 0x80) {
                code = lead;
            } else if (lead >= 0xC2 && lead <= 0xDF) {
                extra = 1;
                code = lead & 0x1F;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                extra = 2;
                code = lead & 0x0F;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                extra = 3;
                code = lead & 0x07;
            } else {
                out.push_back(u'\uFFFD');
                ++i;
                continue;
            }
            bool valid = true;
            for (std::size_t k = 1; valid && k <= extra; ++k) {
                if (i + k >= bytes.size()) {
                    valid = false;
                    break;
                }
                const auto next = static_cast<unsigned char>(bytes[i + k]);
                if ((next & 0xC0) != 0x80) {
                    valid = false;
                    break;
                }
                code = (code << 6) | (next & 0x3F);
            }
            // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
            if (valid
                && ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))) {
                valid = false;
            }
            if (!valid) {
                out.push_back(u'\uFFFD');
                ++i;
                continue;
            }
            if (code >= 0x10000) {
                code -= 0x10000;
                out.push_back(char16_t(0xD800 + (code >> 10)));
                out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
            } else {
                out.push_back(char16_t(code));
            }
            i += extra + 1;
        }
    }

    int hexValue(char c)
    {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    // The character of a one-letter escape, or 0.
    char simpleEscape(char c)
    {
        switch (c) {
        case 'a':
            return '\a';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'v':
            return '\v';
        case '"':
        case '?':
        case '\'':
        case '\\':
            return c;
        default:
            return 0;
        }
    }

    char16_t asciiUpper(char16_t c)
    {
        return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
    }

    bool isBlank(char c)
    {
        return c == ' ' || c == '\t';
    }

    bool isLineEnd(char c)
    {
        return c == '\n' || c == '\r';
    }

    std::string_view trimmed(std::string_view text)
    {
        while (!text.empty() && isBlank(text.front())) {
            text.remove_prefix(1);
        }
        while (!text.empty() && isBlank(text.back())) {
            text.remove_suffix(1);
        }
        return text;
    }

    bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
            return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
        });
    }

    bool startsWith(const Text &text, std::u16string_view prefix)
    {
        return text.size() >= prefix.size() && std::u16string_view(text).substr(0, prefix.size()) == prefix;
    }

    Text replacedAll(const Text &text, std::u16string_view from, std::u16string_view to, bool ignoreCase)
    {
        Text out;
        std::size_t i = 0;
        while (i < text.size()) {
            bool match = i + from.size() <= text.size();
            for (std::size_t k = 0; match && k < from.size(); ++k) {
                match = ignoreCase ? asciiUpper(text[i + k]) == asciiUpper(from[k]) : text[i + k] == from[k];
            }
            if (match && !from.empty()) {
                out.append(to);
                i += from.size();
            } else {
                out.push_back(text[i++]);
            }
        }
        return out;
    }

    std::vector<unsigned char> textData(const Text &text)
    {
        std::vector<unsigned char> data((text.size() + 1) * sizeof(char16_t));
        std::memcpy(data.data(), text.c_str(), data.size());
        return data;
    }

    // Scalar text of the settings class's value forms: "@@" escapes a leading "@", "@String(...)" carries a
    // text with zeros; the other "@Name(...)" forms are data of other types.
    IniHive::Value typedValue(const Text &text)
    {
        IniHive::Value value;
        value.type = Registry::ValueType::String;
        Text scalar = text;
        if (startsWith(text, u"@")) {
            const bool closed = !text.empty() && text.back() == u')';
            if (closed && startsWith(text, u"@String(")) {
                scalar = text.substr(8, text.size() - 9);
            } else if (closed && startsWith(text, u"@ByteArray(")) {
                value.type = Registry::ValueType::Binary;
                for (char16_t c : std::u16string_view(text).substr(11, text.size() - 12)) {
                    value.data.push_back(static_cast<unsigned char>(c));
                }
                return value;
            } else if (closed && text == u"@Invalid()") {
                value.type = Registry::ValueType::None;
                return value;
            } else if (closed
                && (startsWith(text, u"@Variant(") || startsWith(text, u"@DateTime(") || startsWith(text, u"@Rect(")
                    || startsWith(text, u"@Size(") || startsWith(text, u"@Point("))) {
                value.type = Registry::ValueType::Binary;
                value.data = textData(text);
                return value;
            } else if (startsWith(text, u"@@")) {
                scalar = text.substr(1);
            }
        }
        value.data = textData(scalar);
        return value;
    }

    bool lessIgnoringCase(const IniHive::Node &a, const IniHive::Node &b)
    {
        return std::lexicographical_compare(
            a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char16_t x, char16_t y) { return asciiUpper(x) < asciiUpper(y); });
    }

    void sortChildren(IniHive::Node &node)
    {
        std::stable_sort(node.children.begin(), node.children.end(), lessIgnoringCase);
        for (auto &child : node.children) {
            sortChildren(child);
        }
    }
}

const IniHive::Node *IniHive::Node::child(const Text &childName) const
{
    for (const auto &c : children) {
        if (c.name == childName) {
            return &c;
        }
    }
    return nullptr;
}

Text IniHive::unescapedKey(std::string_view escaped)
{
    Text out;
    std::size_t i = 0;
    std::size_t runStart = 0;
    auto flush = [&](std::size_t end) { appendUtf8(out, escaped.substr(runStart, end - runStart)); };
    while (i < escaped.size()) {
        const char c = escaped[i];
        if (c == '\\') {
            flush(i);
            out.push_back(u'/');
            runStart = ++i;
        } else if (c == '%' && i + 5 < escaped.size() && escaped[i + 1] == 'U' && hexValue(escaped[i + 2]) >= 0
            && hexValue(escaped[i + 3]) >= 0 && hexValue(escaped[i + 4]) >= 0 && hexValue(escaped[i + 5]) >= 0) {
            flush(i);
            out.push_back(char16_t((hexValue(escaped[i + 2]) << 12) | (hexValue(escaped[i + 3]) << 8) | (hexValue(escaped[i + 4]) << 4)
                | hexValue(escaped[i + 5])));
            runStart = i += 6;
        } else if (c == '%' && i + 2 < escaped.size() && hexValue(escaped[i + 1]) >= 0 && hexValue(escaped[i + 2]) >= 0) {
            flush(i);
            out.push_back(char16_t((hexValue(escaped[i + 1]) << 4) | hexValue(escaped[i + 2])));
            runStart = i += 3;
        } else {
            ++i;
        }
    }
    flush(i);
    return out;
}

IniHive::Value IniHive::parsedValue(std::string_view raw)
{
    std::vector<Text> items;
    Text current;
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false; // the current item had quotes: its blanks stay
    std::size_t keepUpTo = 0; // trailing blanks are cut down to here, not into escapes
    std::size_t i = 0;

    auto skipBlanks = [&] {
        while (i < raw.size() && isBlank(raw[i])) {
            ++i;
        }
        keepUpTo = current.size();
    };
    auto cutTrailingBlanks = [&] {
        if (quoted) {
            return;
        }
        while (current.size() > keepUpTo && (current.back() == u' ' || current.back() == u'\t')) {
            current.pop_back();
        }
    };

    skipBlanks();
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '\\') {
            ++i;
            if (i >= raw.size()) {
                break;
            }
            const char e = raw[i++];
            if (const char simple = simpleEscape(e)) {
                current.push_back(char16_t(simple));
            } else if (e == 'x') {
                if (i < raw.size() && hexValue(raw[i]) >= 0) {
                    char16_t code = 0;
                    while (i < raw.size() && hexValue(raw[i]) >= 0) {
                        code = char16_t((code << 4) | hexValue(raw[i++]));
                    }
                    current.push_back(code);
                }
            } else if (e >= '0' && e <= '7') {
                char16_t code = char16_t(e - '0');
                while (i < raw.size() && raw[i] >= '0' && raw[i] <= '7') {
                    code = char16_t((code << 3) | (raw[i++] - '0'));
                }
                current.push_back(code);
            } else if (isLineEnd(e)) {
                // A line continued on the next one.
                if (i < raw.size() && isLineEnd(raw[i]) && raw[i] != e) {
                    ++i;
                }
            }
            keepUpTo = current.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
            }
        } else if (c == ',' && !inQuotes) {
            cutTrailingBlanks();
            items.push_back(std::move(current));
            current.clear();
            isList = true;
            quoted = false;
            ++i;
            skipBlanks();
        } else {
            std::size_t end = i + 1;
            while (end < raw.size() && raw[end] != '\\' && raw[end] != '"' && raw[end] != ',') {
                ++end;
            }
            appendUtf8(current, raw.substr(i, end - i));
            i = end;
        }
    }
    cutTrailingBlanks();

    if (!isList) {
        return typedValue(current);
    }
    items.push_back(std::move(current));
    Value value;
    value.type = Registry::ValueType::MultiString;
    for (const auto &item : items) {
        const auto bytes = textData(item);
        value.data.insert(value.data.end(), bytes.begin(), bytes.end());
    }
    value.data.push_back(0);
    value.data.push_back(0);
    return value;
}

Text IniHive::decodedName(const Text &name)
{
    if (name == u"@") {
        return Text();
    }
    Text out = replacedAll(name, u"%40", u"@", false);
    out = replacedAll(out, u"%2F", u"/", true);
    return replacedAll(out, u"%25", u"%", false);
}

bool IniHive::load(const std::string &filePath)
{
    std::ifstream file(filePath, std::ios::binary);
    if (!file) {
        return false;
    }
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        return false;
    }
    _root = Node();
    parse(content);
    sortChildren(_root);
    return true;
}

void IniHive::parse(std::string_view content)
{
    Text section;
    std::size_t i = 0;
    while (i < content.size()) {
        // One logical line: a backslash takes the next character with it, so an escaped line end continues
        // the line; a ";" outside quotes starts a comment.
        const std::size_t start = i;
        std::size_t end = std::string_view::npos;
        bool inQuotes = false;
        while (i < content.size() && !isLineEnd(content[i])) {
            const char c = content[i];
            if (c == '\\' && i + 1 < content.size()) {
                i += (content[i + 1] == '\r' && i + 2 < content.size() && content[i + 2] == '\n') ? 3 : 2;
                continue;
            }
            if (c == '"') {
                inQuotes = !inQuotes;
            } else if (c == ';' && !inQuotes && end == std::string_view::npos) {
                end = i;
            }
            ++i;
        }
        std::string_view line = content.substr(start, (end == std::string_view::npos ? i : end) - start);
        while (i < content.size() && isLineEnd(content[i])) {
            ++i;
        }

        line = trimmed(line);
        if (line.empty()) {
            continue;
        }
        if (line.front() == '[') {
            const auto close = line.find(']');
            const auto name = line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
            if (equalsIgnoringAsciiCase(name, "general")) {
                section.clear();
            } else if (equalsIgnoringAsciiCase(name, "%general")) {
                section = u"General";
            } else {
                section = unescapedKey(name);
            }
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const Text key = unescapedKey(trimmed(line.substr(0, equals)));
        if (key.empty()) {
            continue;
        }
        store(section.empty() ? key : section + u"/" + key, line.substr(equals + 1));
    }
}

void IniHive::store(const Text &fullKey, std::string_view raw)
{
    std::vector<Text> names;
    std::size_t from = 0;
    while (from <= fullKey.size()) {
        auto slash = fullKey.find(u'/', from);
        if (slash == Text::npos) {
            slash = fullKey.size();
        }
        if (slash > from) {
            names.push_back(decodedName(fullKey.substr(from, slash - from)));
        }
        from = slash + 1;
    }
    if (names.empty()) {
        return;
    }
    Node *node = &_root;
    for (std::size_t k = 0; k + 1 < names.size(); ++k) {
        auto it = std::find_if(node->children.begin(), node->children.end(), [&](const Node &n) { return n.name == names[k]; });
        if (it == node->children.end()) {
            node->children.push_back(Node{names[k], {}, {}});
            it = std::prev(node->children.end());
        }
        node = &*it;
    }
    Value value = parsedValue(raw);
    value.name = names.back();
    auto existing = std::find_if(node->values.begin(), node->values.end(), [&](const Value &v) { return v.name == value.name; });
    if (existing != node->values.end()) {
        *existing = std::move(value); // a later line of the same name wins
    } else {
        node->values.push_back(std::move(value));
    }
}

}
