#include "networkjobs/resources/resourcescache.h"

#include "account/account.h"
#include "networkjobs/resources/resourcejob.h"

namespace HVX {

ResourcesCache::ResourcesCache(const QString &cacheDirectory, Account *account)
    : QObject(account)
    , _account(account)
    , _temporaryDir(QStringLiteral("%1/tmp.XXXXXX").arg(cacheDirectory))
{
}

ResourcesCache::~ResourcesCache() = default;

QString ResourcesCache::path(const QString &fileName) const
{
    return _temporaryDir.filePath(fileName);
}

ResourceJob *ResourcesCache::makeGetJob(const QString &path, QObject *parent) const
{
    return makeGetJob(_account->url(), path, parent);
}

ResourceJob *ResourcesCache::makeGetJob(const QUrl &rootUrl, const QString &path, QObject *parent) const
{
    return new ResourceJob(this, rootUrl, path, parent);
}

}
