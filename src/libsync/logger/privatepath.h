#pragma once

#include "veltarosynclib.h"

#include <QtCore/QFile>
#include <QtCore/QString>

// Files and folders under fixed names in a temporary folder that other users can write to. Another user could
// plant a link or a file of their own under such a name; these refuse both instead of writing through them.
namespace HVX::PrivatePath {

// Opens the path write-only and empties it, creating it readable by the owner only. Refuses a link, a file of
// another owner, one with further hard links and anything that is not a plain file.
HVX_SYNC_EXPORT bool openOwnFile(QFile &file, const QString &path);
// Creates the folder with its missing parents, or accepts an existing one, when it is a real folder (no link)
// of the current user; then leaves it accessible to the owner only.
HVX_SYNC_EXPORT bool makeOwnDirectory(const QString &path);

}
