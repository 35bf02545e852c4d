#include "cmd/consolesync.h"

#include "cmd/processend.h"

#include <QtCore/QDebug>
#include <QtCore/QUrl>

namespace HVX::ConsoleSync {

// The sync engine is not part of the library yet.
void sync(const SyncCTX &, const QUrl &webdavUrl)
{
    qCritical() << "Syncing is not available in this build:" << webdavUrl.toString();
    ProcessEnd::now(1);
}

}
