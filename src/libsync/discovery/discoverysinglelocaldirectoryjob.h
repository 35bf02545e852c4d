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

// Lists one local folder on a thread-pool thread and reports exactly one of its three end signals.
class HVX_SYNC_EXPORT DiscoverySingleLocalDirectoryJob : public QObject, public QRunnable
{
    Q_OBJECT
public:
    DiscoverySingleLocalDirectoryJob(const AccountPtr &account, const QString &localPath, const QSharedPointer<Vfs> &vfs, QObject *parent = nullptr);

    void run() override;

Q_SIGNALS:
    void finished(const QList<HVX::LocalInfo> &result);
    void finishedFatalError(const QString &errorString);
    void finishedNonFatalError(const QString &errorString);
    void itemDiscovered(const HVX::SyncFileItemPtr &item);
    void childIgnored(bool b);

private:
    QString _localPath;
    void releaseVfs();

    AccountPtr _account;
    // Shared, so that a folder that drops its back end while the listing runs cannot pull it away.
    QSharedPointer<Vfs> _vfs;
};

}
