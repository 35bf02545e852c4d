#pragma once

#include "networkjobs/simplenetworkjob/simplenetworkjob.h"

#include <QtGui/QIcon>

namespace HVX {

class ResourcesCache;

// A GET whose reply body is kept in the resources cache under a name made of URL, ETag and type.
class HVX_SYNC_EXPORT ResourceJob : public SimpleNetworkJob
{
public:
    ~ResourceJob() override;

    // The downloaded resource; null unless the job finished with a body that was stored.
    QIcon asIcon() const;
    // The name of the cache file; empty until a reply arrived without a network error.
    QString cacheFileName() const { return _cacheFileName; }

protected:
    ResourceJob(const ResourcesCache *cache, const QUrl &rootUrl, const QString &path, QObject *parent);

    void finished() override;

private:
    friend class ResourcesCache;

    QString cacheFileNameOf(QNetworkReply *reply) const;

    const ResourcesCache *_cache;
    QString _cacheFileName;
};

}
