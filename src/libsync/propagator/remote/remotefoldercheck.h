#pragma once

#include "veltarosynclib.h"

#include "account/account.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUrl>

#include <utility>

namespace HVX {

class DiscoverySingleDirectoryJob;
class SyncJournalDb;

// Compares what is left on the server of a folder that this run moved entries out of with the journal's
// records of it. The run's own moves gave the folder a new ETag, so the folder is listed again, and so is every
// folder below it that lost entries too; any other folder's ETag stands for its whole tree. Ends in exactly one
// of its signals, unless aborted.
class HVX_SYNC_EXPORT RemoteFolderCheck : public QObject
{
    Q_OBJECT
public:
    // Paths below the sync root: where the folder is on the server, and where the journal keeps its records.
    // movedAway: the server paths that this run moved entries away from.
    RemoteFolderCheck(AccountPtr account, const QUrl &webDavUrl, const QString &remoteFolder, const QString &path,
        const QString &journalPath, const QSet<QString> &movedAway, SyncJournalDb *journal, QObject *parent);

    void start();
    void abort();

    // Whether this run moved something away from the folder at the server path, at any depth below it.
    static bool movedAwayBelow(const QSet<QString> &movedAway, const QString &path);

Q_SIGNALS:
    // Nothing is new or changed; the folder's ETag as its listing wrote it.
    void unchanged(const QString &listedEtag);
    // The entry (server path below the sync root) is new or changed since discovery.
    void changed(const QString &path);
    void failed(const QString &error);

private:
    void listNext();

    AccountPtr _account;
    QUrl _webDavUrl;
    QString _remoteFolder;
    QSet<QString> _movedAway;
    SyncJournalDb *_journal;
    // Folders still to list: server path and journal path.
    QList<std::pair<QString, QString>> _pending;
    QString _listedEtag;
    bool _first = true;
    QPointer<DiscoverySingleDirectoryJob> _job;
};

}
