#pragma once

#include "veltaroguilib.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <chrono>
#include <memory>

namespace HVX {

class Folder;
class FolderWatcherPrivate;

// Reports the local changes below a folder's root to the folder: the back end's thread hands over changed
// paths, the watcher drops those the folder does not sync and delivers the rest in one set a while after the
// first of them arrived, with what it saw of writes in place. Once after it starts it checks that
// notifications really arrive.
class HVX_GUI_EXPORT FolderWatcher : public QObject
{
    Q_OBJECT
public:
    // The folder is the parent.
    explicit FolderWatcher(Folder *folder);
    ~FolderWatcher() override;

    // Starts watching the tree below the root; a back end of an earlier call goes once the new one runs.
    void init(const QString &root);
    // The back end ended because the root went away: nothing is watched until the next init.
    bool hasStopped() const { return _stopped; }

    // The gathered paths that were not delivered yet; the set is left empty and the delivery timer stopped.
    QSet<QString> popChangeSet();

    // Of the gathered paths: those whose file was written in place after anything else seen of them, and
    // those that a download of the client put in place after a write seen before (that write was to the file
    // the download replaced).
    struct Writes
    {
        QSet<QString> written;
        QSet<QString> placedByDownload;
    };
    // What was seen of writes since the last delivery; left empty.
    Writes popWrites();
    // False once a check failed or the back end failed or could not watch the whole tree, and while it is
    // stopped for a root that went away: the folder then lists its whole tree in every run.
    bool isReliable() const { return _isReliable && !_stopped; }

    virtual bool pathIsIgnored(const QString &path) const;

    // Touches the file once the back end watches, and reports becameUnreliable when its change does not arrive.
    void startNotificatonTest(const QString &path);
    // Until the test file's change arrived or its time ran out.
    bool isNotificationTestPending() const { return !_testNotificationPath.isEmpty(); }

    // The number of folders the back end watches; -1 without a back end.
    int testLinuxWatchCount() const;

    // How long after the first path of a batch the batch is delivered.
    static std::chrono::milliseconds NotificationDelay;
    // How long the notification of the touched test file may take.
    static std::chrono::milliseconds TestNotificationTimeout;
    // How often the test waits for the back end to be ready.
    static std::chrono::milliseconds ReadyRetryInterval;

Q_SIGNALS:
    void pathChanged(const QSet<QString> &path);
    void changesDetected();
    void lostChanges();
    void becameUnreliable(const QString &message);
    // Right before pathChanged, when something was seen of writes (see Writes).
    void pathsWritten(const QSet<QString> &written, const QSet<QString> &placedByDownload);

protected:
    // Where the back end delivers changed paths, on this object's thread; written and placedByDownload as
    // WatcherThread::changed tells them.
    void addChanges(QSet<QString> &&paths, const QSet<QString> &written = {}, const QSet<QString> &placedByDownload = {});

private Q_SLOTS:
    void startNotificationTestWhenReady();

private:
    friend class FolderWatcherPrivate;

    void deliverChanges();
    void touchTestFile();
    // Says once why changes can no longer be trusted to arrive; the next runs list the whole tree. A root that
    // went away (stopped) counts until the next init, the other causes for good.
    void markUnreliable(const QString &message, bool stopped = false);
    bool isInternalFile(const QString &path) const;

    std::unique_ptr<FolderWatcherPrivate> _d;
    QTimer _timer;
    QSet<QString> _changeSet;
    Writes _writes;
    Folder *_folder;
    bool _isReliable = true;
    bool _stopped = false;
    QString _testNotificationPath;
};

}
