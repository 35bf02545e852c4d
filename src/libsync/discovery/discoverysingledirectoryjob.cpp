/*
 * Asks the server for one folder's listing and splits the entries into the folder itself and its
 * direct children. directoryListingIteratedSlot() takes the entries as they arrive and announces
 * the folder's permissions at once, while children are kept until the listing ends. One of the two
 * end slots then emits finished() with the children or an error, and the object deletes itself, so
 * callers must not keep a plain pointer to it. On success the ETag is emitted before finished().
 */
#include "discovery/discoverysingledirectoryjob.h"

#include "common/utility/utility.h"
#include "networkjobs/webdav/propfindjob.h"

#include <QtCore/QLoggingCategory>
#include <QtNetwork/QNetworkReply>

namespace {
Q_LOGGING_CATEGORY(lcDiscovery, "sync.discovery", QtInfoMsg)

QString withoutTrailingSlashes(QString path)
{
    // Both sides of the href comparison pass through here, so "/dav/a/" and "/dav/a" count as the
    // same folder. A bare "/" becomes empty, which is also what remains as the parent of "/a".
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}
}

namespace HVX {

DiscoverySingleDirectoryJob::DiscoverySingleDirectoryJob(const AccountPtr &account, const QUrl &baseUrl, const QString &path, QObject *parent)
    : QObject(parent)
    , _subPath(path)
    , _account(account)
    , _baseUrl(baseUrl)
{
}

void DiscoverySingleDirectoryJob::start()
{
    auto *job = new PropfindJob(_account, _baseUrl, _subPath, PropfindJob::Depth::One, this);
    _propfindJob = job;
    const QByteArray ns = privateDavNamespace + ':';
    // The id, permissions and checksums are requested with the namespace prefix, but the listing
    // slot looks up the permissions by the bare name.
    job->setProperties({QByteArrayLiteral("resourcetype"), QByteArrayLiteral("getlastmodified"), QByteArrayLiteral("getcontentlength"),
        QByteArrayLiteral("getetag"), ns + "id", ns + "permissions", ns + "checksums"});
    connect(job, &PropfindJob::directoryListingIterated, this, &DiscoverySingleDirectoryJob::directoryListingIteratedSlot);
    connect(job, &PropfindJob::finishedWithError, this, &DiscoverySingleDirectoryJob::lsJobFinishedWithErrorSlot);
    connect(job, &PropfindJob::finishedWithoutError, this, &DiscoverySingleDirectoryJob::lsJobFinishedWithoutErrorSlot);
    job->start();
}

void DiscoverySingleDirectoryJob::abort()
{
    // The pointer is null before start() and once the request object is gone; abort() then does
    // nothing.
    if (_propfindJob) {
        _propfindJob->abort();
    }
}

void DiscoverySingleDirectoryJob::directoryListingIteratedSlot(const QString &file, const QMap<QString, QString> &map)
{
    // Taken at the first entry, when the reply exists, and from the URL actually requested. It is
    // decoded so that escaped characters do not spoil the comparison.
    if (_folderHref.isNull() && _propfindJob && _propfindJob->reply()) {
        _folderHref = withoutTrailingSlashes(_propfindJob->reply()->request().url().path(QUrl::FullyDecoded));
    }
    const QString href = withoutTrailingSlashes(file);

    // The folder's own entry is recognised by its href, not by its place in the reply: a server that lists
    // it later must not turn it into a child, nor lose the child listed first.
    if (!_ignoredFirst && href == _folderHref) {
        _ignoredFirst = true;
        if (map.contains(QStringLiteral("permissions"))) {
            Q_EMIT firstDirectoryPermissions(RemotePermissions::fromServerString(map.value(QStringLiteral("permissions"))));
        }
        if (map.contains(QStringLiteral("getetag"))) {
            // The server's own spelling is kept beside the normalised one, for callers of
            // folderListedEtag().
            _folderListedEtag = map.value(QStringLiteral("getetag")).trimmed();
            _folderEtag = Utility::normalizeEtag(_folderListedEtag);
        }
    } else {
        // When listing "/dav/a", "/dav/a/b.txt" splits at 6 into "/dav/a" and "b.txt" and is kept;
        // "/dav/a/b/c" has the parent "/dav/a/b" and is skipped. Without a slash the position is
        // -1, raised to 0 below because left(-1) would return the whole string.
        const qsizetype slash = href.lastIndexOf(QLatin1Char('/'));
        const QString name = href.mid(slash + 1);
        // Only direct children with a usable name; anything else could never be a name in this folder.
        if (href.left(std::max<qsizetype>(slash, 0)) != _folderHref || name.isEmpty() || name == QLatin1String(".")
            || name == QLatin1String("..")) {
            qCWarning(lcDiscovery) << "Ignoring an entry that is no child of the listed folder:" << file << "listing" << _folderHref;
        } else {
            _results.append(RemoteInfo(href, map));
        }
    }
    // The first ETag seen, whichever entry carries it, is the fallback for a folder entry that has
    // none.
    if (_firstEtag.isEmpty() && map.contains(QStringLiteral("getetag"))) {
        _firstEtag = Utility::normalizeEtag(map.value(QStringLiteral("getetag")));
    }
}

void DiscoverySingleDirectoryJob::lsJobFinishedWithErrorSlot()
{
    QString message = _propfindJob ? _propfindJob->errorString() : QString();
    int code = 0;
    if (_propfindJob && _propfindJob->reply()) {
        QNetworkReply *reply = _propfindJob->reply();
        code = _propfindJob->httpStatusCode();
        const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        // With no network error the fault lies in the content, so a more precise message is
        // chosen: first for a wrong content type, then the parser's own. Without a reply the code
        // stays 0.
        if (reply->error() == QNetworkReply::NoError) {
            if (!contentType.contains(QLatin1String("application/xml; charset=utf-8"))) {
                message = tr("Server error: PROPFIND reply is not XML formatted!");
            } else if (!_propfindJob->listingErrorString().isEmpty()) {
                message = _propfindJob->listingErrorString();
            }
        }
    }
    finishWithError({code, message});
}

void DiscoverySingleDirectoryJob::finishWithError(const HttpError &error)
{
    Q_EMIT finished(HttpResult<QList<RemoteInfo>>(error));
    deleteLater();
}

void DiscoverySingleDirectoryJob::lsJobFinishedWithoutErrorSlot()
{
    if (!_ignoredFirst) {
        // An empty listing gives code 0; one with children but without the folder gives the HTTP
        // status, for example 207.
        const int code = _results.isEmpty() ? 0 : (_propfindJob ? _propfindJob->httpStatusCode() : 0);
        // A reply without the folder's own entry cannot say what the folder is; its children are not trusted.
        finishWithError({code, _results.isEmpty() ? tr("Server error: PROPFIND reply is not XML formatted!")
                                                  : tr("Server error: PROPFIND reply does not list the folder »%1« itself").arg(_subPath)});
        return;
    }
    Q_EMIT etag(_folderEtag.isEmpty() ? _firstEtag : _folderEtag, _propfindJob ? _propfindJob->responseQTimeStamp() : QDateTime());
    // The list is moved into the result, so _results must not be read after this.
    Q_EMIT finished(HttpResult<QList<RemoteInfo>>(std::move(_results)));
    deleteLater();
}

}
