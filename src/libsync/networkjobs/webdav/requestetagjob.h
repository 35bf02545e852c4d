#pragma once

#include "networkjobs/webdav/propfindjob.h"

namespace HVX {

// A depth-0 PROPFIND of "getetag": the normalised ETag of one resource, empty on failure.
class HVX_SYNC_EXPORT RequestEtagJob : public PropfindJob
{
    Q_OBJECT
public:
    RequestEtagJob(AccountPtr account, const QUrl &rootUrl, const QString &path, QObject *parent = nullptr);

    const QString &etag() const { return _etag; }

private:
    QString _etag;
};

}
