#pragma once

#include "veltarosynclib.h"

#include <QtCore/QString>

struct sqlite3;

namespace HVX::SqliteResult {

// A code that comes from the state of the file, the disk or another process rather than from the
// statement itself: such a failure is reported to the caller and never ends the process.
HVX_SYNC_EXPORT bool isExternalCondition(int code);

// A code that says the file itself is damaged (as opposed to busy, unreadable or out of space).
HVX_SYNC_EXPORT bool isDamagedFile(int code);

// The connection's error message; a text of our own when there is no connection.
HVX_SYNC_EXPORT QString errorMessage(sqlite3 *db);

// The name of the VFS the journal opens its files with; null selects the platform's default.
const char *vfsName();

}
