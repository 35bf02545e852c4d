#include "classid.h"

namespace HVX::CopyHook {

namespace {
    void appendHex(Text &out, std::uint32_t value, int digits)
    {
        static const char16_t hex[] = u"0123456789ABCDEF";
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
            out.push_back(hex[(value >> shift) & 0xF]);
        }
    }
}

Text registryForm(const Guid &guid)
{
    Text out = u"{";
    appendHex(out, guid.data1, 8);
    out.push_back(u'-');
    appendHex(out, guid.data2, 4);
    out.push_back(u'-');
    appendHex(out, guid.data3, 4);
    out.push_back(u'-');
    for (int i = 0; i < 8; ++i) {
        if (i == 2) {
            out.push_back(u'-');
        }
        appendHex(out, guid.data4[i], 2);
    }
    out.push_back(u'}');
    return out;
}

}
