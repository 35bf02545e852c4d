/*
 * Defines the interface's virtual destructor outside the header.
 */
#include "shellcalls.h"

namespace HVX::CopyHook {

ShellCalls::~ShellCalls() = default;

}
