#include "localdiscoverytracker/localdiscoverytracker.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QStringList>

namespace HVX {

Q_LOGGING_CATEGORY(lcLocalDiscoveryTracker, "sync.localdiscoverytracker", QtInfoMsg)

LocalDiscoveryTracker::LocalDiscoveryTracker() = default;

void LocalDiscoveryTracker::addTouchedPath(const QString &relativePath)
{
    qCDebug(lcLocalDiscoveryTracker) << "inserted touched" << relativePath;
    _localDiscoveryPaths.insert(relativePath);
}

void LocalDiscoveryTracker::addWrittenPath(const QString &relativePath)
{
    qCDebug(lcLocalDiscoveryTracker) << "inserted written" << relativePath;
    _writtenPaths.insert(relativePath);
    _localDiscoveryPaths.insert(relativePath);
}

void LocalDiscoveryTracker::forgetWrite(const QString &relativePath)
{
    if (_writtenPaths.erase(relativePath) > 0) {
        qCDebug(lcLocalDiscoveryTracker) << "replaced by a download, no longer written" << relativePath;
    }
}

void LocalDiscoveryTracker::takeOverWrittenPaths()
{
    // A listing of the whole tree does not see them either: they go with every run.
    _previousWrittenPaths.merge(_writtenPaths);
    _writtenPaths.clear();
}

void LocalDiscoveryTracker::startSyncFullDiscovery()
{
    _localDiscoveryPaths.clear();
    _previousLocalDiscoveryPaths.clear();
    takeOverWrittenPaths();
    qCDebug(lcLocalDiscoveryTracker) << "full discovery";
}

void LocalDiscoveryTracker::startSyncPartialDiscovery()
{
    if (lcLocalDiscoveryTracker().isDebugEnabled()) {
        const QStringList paths(_localDiscoveryPaths.cbegin(), _localDiscoveryPaths.cend());
        qCDebug(lcLocalDiscoveryTracker) << "partial discovery with paths: " << paths;
    }
    _previousLocalDiscoveryPaths = std::move(_localDiscoveryPaths);
    _localDiscoveryPaths.clear();
    takeOverWrittenPaths();
}

void LocalDiscoveryTracker::slotItemCompleted(const SyncFileItemPtr &item)
{
    const auto noOpInstruction = CSyncEnums::CSYNC_INSTRUCTION_NONE | CSyncEnums::CSYNC_INSTRUCTION_UPDATE_METADATA;
    // A Message item is not done: it was put off ("will be resumed", locked or too early on the server), and
    // the run that follows for it must list it again even when it reads the rest from the journal.
    const bool done = item->_status == SyncFileItem::Success || item->_status == SyncFileItem::Conflict
        || item->_status == SyncFileItem::FileIgnored || item->_status == SyncFileItem::Restoration
        || (item->_status == SyncFileItem::NoStatus && (item->instruction() & ~noOpInstruction) == 0);
    if (!done) {
        _localDiscoveryPaths.insert(item->localName());
        qCDebug(lcLocalDiscoveryTracker) << "inserted error item" << item->localName();
        // Its content is still to be looked at.
        for (const QString &path : {item->localName(), item->_renameTarget}) {
            if (!path.isEmpty() && _previousWrittenPaths.erase(path) > 0) {
                _writtenPaths.insert(path);
                _localDiscoveryPaths.insert(path);
            }
        }
        return;
    }
    const auto wipe = [this](const QString &path) {
        if (_previousLocalDiscoveryPaths.erase(path) > 0) {
            qCDebug(lcLocalDiscoveryTracker) << "wiped successful item" << path;
        }
        _previousWrittenPaths.erase(path);
    };
    wipe(item->localName());
    if (!item->_renameTarget.isEmpty()) {
        wipe(item->_renameTarget);
    }
}

void LocalDiscoveryTracker::slotSyncFinished(bool success)
{
    if (success) {
        qCDebug(lcLocalDiscoveryTracker) << "sync success, forgetting last sync's local discovery path list";
    } else {
        _localDiscoveryPaths.insert(_previousLocalDiscoveryPaths.cbegin(), _previousLocalDiscoveryPaths.cend());
        // Listed by the next run too, should it read the rest from the journal.
        _localDiscoveryPaths.insert(_previousWrittenPaths.cbegin(), _previousWrittenPaths.cend());
        _writtenPaths.insert(_previousWrittenPaths.cbegin(), _previousWrittenPaths.cend());
        qCDebug(lcLocalDiscoveryTracker) << "sync failed, keeping last sync's local discovery path list";
    }
    _previousLocalDiscoveryPaths.clear();
    _previousWrittenPaths.clear();
}

}
