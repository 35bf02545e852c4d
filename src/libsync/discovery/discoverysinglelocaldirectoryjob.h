#pragma once

#include "veltarosynclib.h"

#include "account/account.h"
#include "discovery/localinfo.h"
#include "syncfileitem/syncfileitem.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRunnable>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>

namespace HVX {

class Vfs;

// Lists one local folder on a thread-pool thread and reports exactly one of its four end signals. The folder is
// read through one handle opened beneath the sync root, no link followed on the way, and checked to be the folder
// that its parent's listing gave (its inode; 0 for the root); each entry is read by its name in that handle.
class HVX_SYNC_EXPORT DiscoverySingleLocalDirectoryJob : public QObject, public QRunnable
{
    Q_OBJECT
public:
    DiscoverySingleLocalDirectoryJob(
        const AccountPtr &account, const QString &localPath, quint64 inode, const QSharedPointer<Vfs> &vfs, QObject *parent = nullptr);

    void run() override;

Q_SIGNALS:
    void finished(const QList<HVX::LocalInfo> &result);
    void finishedFatalError(const QString &errorString);
    void finishedNonFatalError(const QString &errorString);
    // The folder is no longer the one listed (a link, another folder, no folder) or is gone: nothing was read.
    void finishedNotAsListed(const QString &errorString);
    void itemDiscovered(const HVX::SyncFileItemPtr &item);
    void childIgnored(bool b);

private:
    QString _localPath;
    quint64 _inode = 0;
    void releaseVfs();

    AccountPtr _account;
    // Shared, so that a folder that drops its back end while the listing runs cannot pull it away.
    QSharedPointer<Vfs> _vfs;
};

}
