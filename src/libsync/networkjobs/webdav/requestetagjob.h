#pragma once

#include "networkjobs/webdav/propfindjob.h"

namespace HVX {

// A depth-0 PROPFIND of "getetag" and the file id: the normalised ETag of one resource, empty on failure, and
// its id, empty when the server gave none.
class HVX_SYNC_EXPORT RequestEtagJob : public PropfindJob
{
    Q_OBJECT
public:
    RequestEtagJob(AccountPtr account, const QUrl &rootUrl, const QString &path, QObject *parent = nullptr);

    const QString &etag() const { return _etag; }
    const QByteArray &fileId() const { return _fileId; }

private:
    QString _etag;
    QByteArray _fileId;
};

}
