#pragma once

// The copy hook runs inside Explorer and shares no code with the rest of the system: plain C++ and the
// Windows API only, no Qt. Texts are UTF-16 as the Windows API has them.

#include <cstdint>
#include <string>

#if defined(_WIN32)
// The Windows library exports only its two COM entry points (see com/pelmordocs_copyhook.def).
#define HVX_COPYHOOK_EXPORT
#else
// Elsewhere the core is exported so that the tests drive the library itself.
#define HVX_COPYHOOK_EXPORT __attribute__((visibility("default")))
#endif

namespace HVX::CopyHook {

using Text = std::u16string;

// The owner window Explorer passes (an HWND on Windows).
using Window = void *;

// The shell's file operations, with the values Explorer passes (FO_MOVE .. FO_RENAME).
enum Operation : unsigned {
    OperationMove = 0x1,
    OperationCopy = 0x2,
    OperationDelete = 0x3,
    OperationRename = 0x4,
};

// Answers of CopyCallback and of a message box (IDYES, IDNO).
inline constexpr int IdYes = 6;
inline constexpr int IdNo = 7;

// Message box styles (MB_OK, MB_YESNO, MB_ICONQUESTION, MB_ICONINFORMATION, MB_DEFBUTTON2).
inline constexpr unsigned BoxOk = 0x0;
inline constexpr unsigned BoxYesNo = 0x4;
inline constexpr unsigned BoxIconQuestion = 0x20;
inline constexpr unsigned BoxIconInformation = 0x40;
inline constexpr unsigned BoxDefaultButton2 = 0x100;

// Show state of a started program (SW_SHOWNORMAL).
inline constexpr int ShowNormal = 1;

}
