#pragma once

#include "shellcalls.h"

namespace HVX::CopyHook {

// Message boxes and program starts through the Win32 calls.
class Win32ShellCalls : public ShellCalls
{
public:
    int messageBox(Window owner, const Text &text, const Text &caption, unsigned style) override;
    void execute(const Text &verb, const Text &file, const Text &parameters) override;
};

}
