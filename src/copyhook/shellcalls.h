#pragma once

#include "copyhookglobal.h"

namespace HVX::CopyHook {

// The two calls of the copy hook that reach the user: a message box and starting a program.
class HVX_COPYHOOK_EXPORT ShellCalls
{
public:
    virtual ~ShellCalls();

    // MessageBoxW owned by the window; returns the button pressed (IdYes, IdNo, ...).
    virtual int messageBox(Window owner, const Text &text, const Text &caption, unsigned style) = 0;
    // ShellExecuteW without owner window or working folder, shown normally; the result is not waited for.
    virtual void execute(const Text &verb, const Text &file, const Text &parameters) = 0;
};

}
