#pragma once

#include "copyhookglobal.h"

namespace HVX::CopyHook {

// A GUID with the layout of the Windows GUID structure.
struct Guid
{
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

// The copy hook's COM class: the one class DllGetClassObject serves and the GUI program registers.
inline constexpr Guid classId = {0x9628683F, 0x43B0, 0x47EE, {0xA2, 0xD1, 0x8E, 0x9A, 0xFE, 0x17, 0xA5, 0xAC}};

// Registry form: upper-case hexadecimal digits in braces, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
HVX_COPYHOOK_EXPORT Text registryForm(const Guid &guid);

}
