#pragma once

#include "common/result/optional.h"

#include <QtCore/QSet>
#include <QtCore/QString>

namespace HVX {

class SyncJournalDb;

// The remote folders that the command line leaves out of the sync (selective sync).
namespace UnsyncedFolders {

    // The folder paths of the file, each ending in "/"; nothing when no file is given or it cannot be opened.
    Optional<QSet<QString>> read(const QString &fileName);
    // The paths of the file's text.
    QSet<QString> parse(const QByteArray &content);
    // Stores the set as the journal's black list; folders that enter or leave it are listed on the server again.
    void apply(SyncJournalDb &journal, const QSet<QString> &folders);

}

}
