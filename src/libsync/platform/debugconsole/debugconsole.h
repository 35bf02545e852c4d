#pragma once

#include "veltarosynclib.h"

#include <QtCore/QString>

#include <functional>
#include <optional>

// The logger's view of a debugger and of the parent's console. On Windows these are the remote-debugger test,
// debugger output and console attachment; on Linux a tracer stands for the debugger, the inherited terminal for
// the parent's console, and tests can stand in for both.
namespace HVX::DebugConsole {

// Whether a debugger is attached to this process; on failure false, with the reason in errorText.
HVX_SYNC_EXPORT bool isDebuggerAttached(QString *errorText = nullptr);
// Hands one line to the attached debugger's output.
HVX_SYNC_EXPORT void outputToDebugger(const QString &line);
// Joins the console of the parent process; false when there is none.
HVX_SYNC_EXPORT bool attachParentConsole();
// Whether standard output is a console (not redirected to a file or pipe).
HVX_SYNC_EXPORT bool standardOutputIsConsole();
// Points the C run time's standard output and error at the console.
HVX_SYNC_EXPORT void reopenStandardStreamsOnConsole();

// Test hooks: a fixed answer for the debugger test (none: ask the system), a receiver of debugger output and a
// count of attachment attempts.
HVX_SYNC_EXPORT void setDebuggerAttachedOverride(std::optional<bool> attached);
HVX_SYNC_EXPORT void setDebuggerOutputReceiver(std::function<void(const QString &)> receiver);
HVX_SYNC_EXPORT int attachAttempts();

}
