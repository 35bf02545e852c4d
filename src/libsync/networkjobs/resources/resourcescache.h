#pragma once

#include "veltarosynclib.h"

#include <QtCore/QObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

namespace HVX {

class Account;
class ResourceJob;

// Small server resources of one account (space pictures), kept as files for the life of this object.
class HVX_SYNC_EXPORT ResourcesCache : public QObject
{
    Q_OBJECT
public:
    // The files go to a new temporary folder below cacheDirectory, removed with this object.
    ResourcesCache(const QString &cacheDirectory, Account *account);
    ~ResourcesCache() override;

    Account *account() const { return _account; }
    // The path of fileName inside the cache; empty when the cache folder could not be made.
    QString path(const QString &fileName) const;

    // A GET job below the account URL; not started.
    ResourceJob *makeGetJob(const QString &path, QObject *parent) const;
    ResourceJob *makeGetJob(const QUrl &rootUrl, const QString &path, QObject *parent) const;

private:
    Account *_account;
    QTemporaryDir _temporaryDir;
};

}
