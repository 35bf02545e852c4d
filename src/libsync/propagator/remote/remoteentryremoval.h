#pragma once

#include "veltarosynclib.h"

#include "syncfileitem/syncfileitem.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

namespace HVX {

class AbstractNetworkJob;
class HalvioPropagator;
class PropagateItemJob;
class RemoteFolderCheck;

// Removes the server's entry at an item's path while it is as discovery saw it: on condition of its ETag, or
// after a listing that shows it so. On removal the entry's journal records go; when the server's entry changed
// since discovery it stays (startFor ends the job for the next run then). The item takes the details of the
// replies. Ends in exactly one of its signals, unless aborted.
class HVX_SYNC_EXPORT RemoteEntryRemoval : public QObject
{
    Q_OBJECT
public:
    // isFolder: whether the entry on the server is a folder; for an entry that the item replaces it is of the
    // other type than the item.
    RemoteEntryRemoval(HalvioPropagator *propagator, const SyncFileItemPtr &item, bool isFolder, QObject *parent);

    // A removal for the job's item, started: the job ends as a soft error for the next run when the entry changed
    // since discovery, or with the status of a failure; after the removal it goes on with removed.
    static RemoteEntryRemoval *startFor(PropagateItemJob *job, bool isFolder, const std::function<void(bool alreadyGone)> &removed);

    void start();
    // Stops the request in flight; no signal follows.
    void abort();

    // Why the entry stays, for the entry at path (server path below the sync root) that changed.
    QString keptText(const QString &path) const;

Q_SIGNALS:
    // alreadyGone: the server answered that nothing was there.
    void removed(bool alreadyGone);
    // The entry at path, the removed one or one below it, changed on the server since discovery.
    void changed(const QString &path);
    void failed(HVX::SyncFileItem::Status status, const QString &error);

private:
    void sendDelete(const QByteArray &ifMatch);
    void deleteFinished();
    // Lists the entry, then removes it on condition of the ETag listed, or right after the listing when the
    // server lists a form that no condition matches.
    void checkEntry();
    void checkFolder();
    void deleteAsListed(const QString &listedEtag);
    void keep(const QString &path);
    void finishRemoval(bool alreadyGone);

    HalvioPropagator *_propagator;
    SyncFileItemPtr _item;
    bool _isFolder;
    QPointer<AbstractNetworkJob> _job;
    QPointer<RemoteFolderCheck> _check;
    // The condition was sent in the journal's normalised form: a refusal may only mean that the server lists
    // the ETag in another form.
    bool _checkWhenRefused = false;
};

}
