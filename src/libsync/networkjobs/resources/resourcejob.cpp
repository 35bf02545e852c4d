#include "networkjobs/resources/resourcejob.h"

#include "account/account.h"
#include "networkjobs/resources/resourcescache.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QMimeDatabase>
#include <QtGui/QGuiApplication>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcResources, "sync.networkjob.resource", QtDebugMsg)

QString md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex());
}
}

namespace HVX {

ResourceJob::ResourceJob(const ResourcesCache *cache, const QUrl &rootUrl, const QString &path, QObject *parent)
    : SimpleNetworkJob(cache->account()->sharedFromThis(), rootUrl, path, QByteArrayLiteral("GET"), QNetworkRequest(), parent)
    , _cache(cache)
{
    setStoreInCache(true);
}

ResourceJob::~ResourceJob() = default;

QString ResourceJob::cacheFileNameOf(QNetworkReply *reply) const
{
    const QMimeDatabase mimeDatabase;
    QString suffix = mimeDatabase.mimeTypeForName(reply->header(QNetworkRequest::ContentTypeHeader).toString()).preferredSuffix();
    if (suffix.isEmpty()) {
        suffix = mimeDatabase.mimeTypeForData(reply).preferredSuffix();
    }
    if (suffix.isEmpty()) {
        suffix = QStringLiteral("unknown");
    }
    return QStringLiteral("%1-%2.%3").arg(md5Hex(reply->url().toString()), md5Hex(reply->header(QNetworkRequest::ETagHeader).toString()), suffix);
}

void ResourceJob::finished()
{
    QNetworkReply *reply = this->reply();
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcResources) << "Network error: " << this << errorString();
    } else {
        _cacheFileName = cacheFileNameOf(reply);
    }

    // A reply cut short by a network error has no name and is never stored.
    if (!_cacheFileName.isEmpty() && httpStatusCode() == 200 && reply->bytesAvailable() > 0) {
        const QString path = _cache->path(_cacheFileName);
        qCDebug(lcResources) << "cache file path:" << path;
        if (QFile::exists(path) && reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool()) {
            qCDebug(lcResources) << "file has come from network cache, skipping writing";
        } else {
            QFile file(path);
            if (!file.open(QFile::WriteOnly | QFile::Truncate)) {
                qCCritical(lcResources) << "failed to open cache file for writing:" << file.fileName();
            } else if (file.write(reply->readAll()) <= 0) {
                qCCritical(lcResources) << "failed to write to cache file:" << file.fileName();
            }
        }
    }

    SimpleNetworkJob::finished();
}

QIcon ResourceJob::asIcon() const
{
    // A console program has no pixmaps: the file stays in the cache, the icon is left empty.
    if (_cacheFileName.isEmpty() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        return {};
    }
    const QString path = _cache->path(_cacheFileName);
    if (!QFile::exists(path)) {
        return {};
    }
    return QIcon(path);
}

}
