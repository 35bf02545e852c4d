#pragma once

#include "veltaroguilib.h"

#include <QtCore/QString>

namespace HVX {

// Shows a local path in the file manager: a file selected in the window of its folder, a folder opened itself.
// A path that does not exist is ignored; a file manager that cannot be reached is not reported.
// On Windows this is Explorer; elsewhere the desktop's file manager over D-Bus (org.freedesktop.FileManager1)
// when the session has one, else the folder opened through QDesktopServices.
HVX_GUI_EXPORT void showInFileManager(const QString &path);

// The raw command-line arguments of "explorer.exe" for a canonical path: "/select," before a file, then the
// path with backslashes in double quotes.
HVX_GUI_EXPORT QString explorerArguments(const QString &canonicalPath, bool isDirectory);

}
