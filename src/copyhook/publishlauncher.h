#pragma once

#include "copyhookglobal.h"

#include <optional>

namespace HVX::CopyHook {

class Registry;
class ShellCalls;

// The GUI program's file name, the only program the copy hook starts.
HVX_COPYHOOK_EXPORT extern const char16_t guiProgramFileName[];
// The command of the folder verb, written by the installation that registered the copy hook; its quoted
// program is the GUI program of that installation.
HVX_COPYHOOK_EXPORT extern const char16_t verbCommandKey[];

// The GUI program's path from the verb command: the leading quoted path when its file name is the GUI
// program's; nothing otherwise.
HVX_COPYHOOK_EXPORT std::optional<Text> guiProgramFromCommand(const Text &command);
// One command-line argument in double quotes, read back whole by the program's argument parser: backslashes
// before a quote are doubled and a quote inside is escaped.
HVX_COPYHOOK_EXPORT Text quotedArgument(const Text &argument);
// Hands a publish request for the folder to the GUI program ("--ordivo-publish" and the quoted path); starts
// nothing when the program cannot be found.
HVX_COPYHOOK_EXPORT void launchPublish(const Text &source, Registry &registry, ShellCalls &shell);

}
