#pragma once

#include <windows.h>
#include <shlobj.h>

namespace HVX::CopyHook::Com {

// IID_IShellCopyHookW, the Unicode copy-hook interface; defined here so that no import library is needed.
inline constexpr IID copyHookInterfaceId = {0x000214FC, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

}
