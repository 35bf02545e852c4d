#pragma once

namespace HVX {

// The GUI program's run from entry to exit: the console hand-over, a second start's message to the running
// instance, or the desktop client until it quits. Returns the exit code.
int runProgram(int argc, char **argv);

}
