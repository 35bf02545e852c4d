#pragma once

#include <QtCore/QString>

namespace HVX::ConsoleHandOver {

// Whether the run hands over to the console program: "--cmd", exactly, as the first argument.
bool isRequested(int argc, char **argv);

// Runs the console program beside this one with the arguments after "--cmd", on this process's console, waits
// for it and for Enter, and returns its exit code; 1 when it could not be started or did not end normally.
int run(int argc, char **argv);

// The console program beside the running one.
QString cmdProgramPath();

}
