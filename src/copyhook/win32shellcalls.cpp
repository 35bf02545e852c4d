/*
 * Forwards the two calls to MessageBoxW and ShellExecuteW, passing the UTF-16 texts by pointer
 * cast without converting them.
 */
#include "win32shellcalls.h"

#include <windows.h>
#include <shellapi.h>

namespace HVX::CopyHook {

// Styles and button numbers go to and from Win32 unchanged, so the interface's constants must
// equal the Windows ones; a difference stops the build.
static_assert(BoxOk == MB_OK && BoxYesNo == MB_YESNO && BoxIconQuestion == MB_ICONQUESTION && BoxIconInformation == MB_ICONINFORMATION
    && BoxDefaultButton2 == MB_DEFBUTTON2 && ShowNormal == SW_SHOWNORMAL && IdYes == IDYES && IdNo == IDNO);

int Win32ShellCalls::messageBox(Window owner, const Text &text, const Text &caption, unsigned style)
{
    return MessageBoxW(static_cast<HWND>(owner), reinterpret_cast<LPCWSTR>(text.c_str()), reinterpret_cast<LPCWSTR>(caption.c_str()), style);
}

void Win32ShellCalls::execute(const Text &verb, const Text &file, const Text &parameters)
{
    ShellExecuteW(nullptr, reinterpret_cast<LPCWSTR>(verb.c_str()), reinterpret_cast<LPCWSTR>(file.c_str()),
        reinterpret_cast<LPCWSTR>(parameters.c_str()), nullptr, SW_SHOWNORMAL);
}

}
