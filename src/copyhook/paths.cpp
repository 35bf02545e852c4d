#include "paths.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <clocale>
#include <cwctype>
#include <locale.h>
#endif

namespace HVX::CopyHook {

namespace {
    bool isSeparator(char16_t c)
    {
        return c == u'\\' || c == u'/';
    }

#if !defined(_WIN32)
    // CompareStringOrdinal upper-cases each UTF-16 unit on its own; surrogates stay as they are. The
    // Unicode tables come from the C.UTF-8 locale, opened once and never installed for the process.
    char16_t upper(char16_t c)
    {
        if (c < 0x80) {
            return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            return c;
        }
        static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        if (!unicode) {
            return c;
        }
        const auto mapped = towupper_l(static_cast<wint_t>(c), unicode);
        return mapped <= 0xFFFF ? char16_t(mapped) : c;
    }
#endif
}

Text trimTrailingSeparators(const Text &text)
{
    Text out = text;
    while (out.size() > 3 && isSeparator(out.back())) {
        out.pop_back();
    }
    for (auto &c : out) {
        if (c == u'/') {
            c = u'\\';
        }
    }
    return out;
}

Text leafName(const Text &path)
{
    const auto pos = path.rfind(u'\\');
    return pos == Text::npos ? path : path.substr(pos + 1);
}

Text parentPath(const Text &path)
{
    const auto pos = path.rfind(u'\\');
    return pos == Text::npos ? Text() : path.substr(0, pos);
}

bool samePath(const Text &a, const Text &b)
{
#if defined(_WIN32)
    return CompareStringOrdinal(reinterpret_cast<LPCWCH>(a.data()), static_cast<int>(a.size()),
               reinterpret_cast<LPCWCH>(b.data()), static_cast<int>(b.size()), TRUE)
        == CSTR_EQUAL;
#else
    if (a.size() != b.size()) {
        return false;
    }
    for (Text::size_type i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return true;
#endif
}

}
