#include "networkjobs/webdav/requestetagjob.h"

#include "common/asserts/asserts.h"
#include "common/utility/utility.h"

namespace HVX {

RequestEtagJob::RequestEtagJob(AccountPtr account, const QUrl &rootUrl, const QString &path, QObject *parent)
    : PropfindJob(std::move(account), rootUrl, path, Depth::Zero, parent)
{
    // The id tells whether what is at the path is still the resource asked for, or another one made there since.
    setProperties({QByteArrayLiteral("getetag"), privateDavNamespace + ":id"});
    connect(this, &PropfindJob::directoryListingIterated, this, [this](const QString &, const QMap<QString, QString> &properties) {
        _etag = Utility::normalizeEtag(properties.value(QStringLiteral("getetag")));
        _fileId = properties.value(QStringLiteral("id")).toUtf8();
        if (!HV_ENSURE(!_etag.isEmpty())) {
            abort();
        }
    });
}

}
