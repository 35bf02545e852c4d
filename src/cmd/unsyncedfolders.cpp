#include "cmd/unsyncedfolders.h"

#include "common/halsql/sqldatabase.h"
#include "common/journal/syncjournaldb.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

namespace HVX::UnsyncedFolders {

Optional<QSet<QString>> read(const QString &fileName)
{
    if (fileName.isNull()) {
        return {};
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Could not open file containing the list of unsynced folders: " << fileName;
        return {};
    }
    return parse(file.readAll());
}

QSet<QString> parse(const QByteArray &content)
{
    static const QRegularExpression nonBlank(QStringLiteral("\\S+"));
    static const QRegularExpression notComment(QStringLiteral("^[^#]"));
    QSet<QString> folders;
    for (QString line : QString::fromUtf8(content).split(QLatin1Char('\n'))) {
        if (!line.contains(nonBlank) || !line.contains(notComment)) {
            continue;
        }
        // A file written with CR LF line ends names the same folders as one written with LF.
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        if (!line.endsWith(QLatin1Char('/'))) {
            line += QLatin1Char('/');
        }
        folders.insert(line);
    }
    return folders;
}

void apply(SyncJournalDb &journal, const QSet<QString> &folders)
{
    {
        // Only proves that the database can be written; the journal locks its file exclusively, so this
        // connection must be gone before the journal is used.
        SqlDatabase db;
        if (!db.openOrCreateReadWrite(journal.databaseFilePath(), SyncJournalDb::brokenFileHandling(journal.databaseFilePath()))) {
            return;
        }
    }
    bool ok = false;
    const QSet<QString> oldFolders = journal.getSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, &ok);
    if (!ok) {
        return;
    }
    const QSet<QString> changed = (folders - oldFolders) + (oldFolders - folders);
    for (const QString &path : changed) {
        journal.schedulePathForRemoteDiscovery(path);
    }
    journal.setSelectiveSyncList(SyncJournalDb::SelectiveSyncBlackList, folders);
}

}
