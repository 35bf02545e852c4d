#pragma once

#include "veltaroguilib.h"

#include <QtCore/QtGlobal>

#include <optional>

class QWidget;

// Bringing a window of this program in front of the window of another process (on Windows: the thread input of
// the foreground window's thread). Linux has no such step; the layer keeps the decisions and records the calls.
namespace HVX::ForegroundWindow {

// The process that owns the window in front; 0 when none is known.
HVX_GUI_EXPORT qint64 ownerProcessId();
// Attaches (or detaches) this thread's input to the thread of the window in front; false when that failed.
HVX_GUI_EXPORT bool attachInput(bool attach);
// Makes the window the foreground window and moves it to the top without moving, resizing or activating it.
HVX_GUI_EXPORT void bringToFront(QWidget *window);

// Tests: the owner of the window in front (none: this process when one of its windows has the focus).
HVX_GUI_EXPORT void setOwnerProcessIdForTesting(std::optional<qint64> pid);
// Tests: whether attaching succeeds.
HVX_GUI_EXPORT void setAttachInputResultForTesting(bool result);
// Tests: how often input was attached and windows brought to the front since the last reset.
HVX_GUI_EXPORT int attachCountForTesting();
HVX_GUI_EXPORT int bringToFrontCountForTesting();
HVX_GUI_EXPORT void resetCountsForTesting();

}
