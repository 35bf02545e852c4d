#pragma once

#include "veltarosynclib.h"

#include "account/account.h"
#include "common/remotepermissions/remotepermissions.h"
#include "discovery/httperror.h"
#include "discovery/remoteinfo.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

namespace HVX {

class PropfindJob;

// Lists one server folder with a depth-1 PROPFIND: the children, and the folder's own permissions and ETag.
class HVX_SYNC_EXPORT DiscoverySingleDirectoryJob : public QObject
{
    Q_OBJECT
public:
    DiscoverySingleDirectoryJob(const AccountPtr &account, const QUrl &baseUrl, const QString &path, QObject *parent = nullptr);

    void start();
    void abort();

    // The folder's own ETag as the server wrote it, once its entry is read.
    const QString &folderListedEtag() const { return _folderListedEtag; }

    // Set by the directory job of the sync root; only its result handler reads it.
    bool _isRootPath = false;

Q_SIGNALS:
    void firstDirectoryPermissions(RemotePermissions);
    void etag(const QString &, const QDateTime &time);
    void finished(const HVX::HttpResult<QList<HVX::RemoteInfo>> &result);

private Q_SLOTS:
    void directoryListingIteratedSlot(const QString &, const QMap<QString, QString> &);
    void lsJobFinishedWithoutErrorSlot();

private:
    void lsJobFinishedWithErrorSlot();
    void finishWithError(const HttpError &error);

    QList<RemoteInfo> _results;
    QString _subPath;
    QString _firstEtag;
    AccountPtr _account;
    QUrl _baseUrl;
    bool _ignoredFirst = false;
    QPointer<PropfindJob> _propfindJob;
    // The decoded server path of the listed folder, to recognise its own entry wherever it comes.
    QString _folderHref;
    QString _folderEtag;
    QString _folderListedEtag;
};

}

Q_DECLARE_METATYPE(HVX::HttpResult<QList<HVX::RemoteInfo>>)
