/*
 * Walks the server folders that lost entries in this run and compares each listing with the
 * journal. listNext() takes one folder at a time from _pending, and its answer may queue
 * subfolders before listNext() runs again. An empty queue means unchanged; the first difference or
 * failed listing ends the walk.
 */
#include "propagator/remote/remotefoldercheck.h"

#include "common/journal/syncjournaldb.h"
#include "common/journal/syncjournalfilerecord.h"
#include "discovery/discoverysingledirectoryjob.h"

#include <QtCore/QLoggingCategory>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcRemoteFolderCheck, "sync.propagator.remotefoldercheck", QtInfoMsg)
}

namespace HVX {

RemoteFolderCheck::RemoteFolderCheck(AccountPtr account, const QUrl &webDavUrl, const QString &remoteFolder, const QString &path,
    const QString &journalPath, const QSet<QString> &movedAway, SyncJournalDb *journal, QObject *parent)
    : QObject(parent)
    , _account(std::move(account))
    , _webDavUrl(webDavUrl)
    , _remoteFolder(remoteFolder)
    , _movedAway(movedAway)
    , _journal(journal)
{
    _pending.append({path, journalPath});
}

void RemoteFolderCheck::start()
{
    listNext();
}

void RemoteFolderCheck::abort()
{
    // Emptied so that no further folder is listed.
    _pending.clear();
    if (_job) {
        _job->disconnect(this);
        _job->abort();
    }
}

bool RemoteFolderCheck::movedAwayBelow(const QSet<QString> &movedAway, const QString &path)
{
    // The slash keeps siblings apart: for "A", a source "A/x" counts and "AB/x" does not.
    const QString prefix = path + QLatin1Char('/');
    return std::any_of(movedAway.cbegin(), movedAway.cend(), [&](const QString &source) { return source.startsWith(prefix); });
}

void RemoteFolderCheck::listNext()
{
    if (_pending.isEmpty()) {
        Q_EMIT unchanged(_listedEtag);
        return;
    }
    const auto next = _pending.takeFirst();
    const QString path = next.first;
    const QString journalPath = next.second;
    _job = new DiscoverySingleDirectoryJob(_account, _webDavUrl, _remoteFolder + path, this);
    connect(_job.data(), &DiscoverySingleDirectoryJob::finished, this, [this, path, journalPath](const auto &results) {
        if (!results) {
            Q_EMIT failed(results.error().message);
            return;
        }
        if (std::exchange(_first, false)) {
            // Taken from the first listing, so that a change made while the folders below are listed
            // still makes the server refuse the removal.
            _listedEtag = _job->folderListedEtag();
        }
        for (const RemoteInfo &entry : *results) {
            const QString entryPath = path + QLatin1Char('/') + entry.name();
            const auto record = _journal->getFileRecord(journalPath + QLatin1Char('/') + entry.name());
            // Only what the server lists is compared; a record whose entry is absent from the
            // listing does not count as a change.
            if (record.isValid() && record.isDirectory() == entry.isDirectory() && record.etag() == entry.etag()) {
                continue;
            }
            // A new ETag on a subfolder is put down to the run's own moves only if something was
            // moved away below it: with "A/B/x" moved away, "A/B" is queued and compared entry by
            // entry.
            if (record.isValid() && record.isDirectory() && entry.isDirectory() && movedAwayBelow(_movedAway, entryPath)) {
                _pending.append({entryPath, journalPath + QLatin1Char('/') + entry.name()});
                continue;
            }
            qCInfo(lcRemoteFolderCheck) << entryPath << "is new or changed since discovery: etag" << record.etag() << "//" << entry.etag();
            Q_EMIT changed(entryPath);
            return;
        }
        listNext();
    });
    _job->start();
}

}
