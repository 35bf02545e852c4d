#include "networkjobs/webdav/requestetagjob.h"

#include "common/asserts/asserts.h"
#include "common/utility/utility.h"

namespace HVX {

RequestEtagJob::RequestEtagJob(AccountPtr account, const QUrl &rootUrl, const QString &path, QObject *parent)
    : PropfindJob(std::move(account), rootUrl, path, Depth::Zero, parent)
{
    setProperties({QByteArrayLiteral("getetag")});
    connect(this, &PropfindJob::directoryListingIterated, this, [this](const QString &, const QMap<QString, QString> &properties) {
        _etag = Utility::normalizeEtag(properties.value(QStringLiteral("getetag")));
        if (!HV_ENSURE(!_etag.isEmpty())) {
            abort();
        }
    });
}

}
