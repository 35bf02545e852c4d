#pragma once

#include "veltaroguilib.h"

#include "folderwatcher/folderwatcherprivate.h"
#include "folderwatcher/watchtree.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QThread>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

struct inotify_event;

namespace HVX {

// Watches a folder tree with inotify: one watch per folder, added as folders appear and moved with them, and
// emits the changed absolute paths of each read as one set, the same sets the system's directory-change
// notification gives on Windows. When the system's queue overflows, the root is reported with lostChanges and
// the tree is watched afresh; when the root goes, the same, and a root put back in its place is watched again.
// Of the changed files it also tells those written in place: a rewrite that keeps size and times shows in
// nothing else where the file system keeps no change time of its own.
class HVX_GUI_EXPORT WatcherThread : public QThread
{
    Q_OBJECT
public:
    enum class WatchChanges : uint8_t {
        Stop = 0,
        // The system dropped notifications: the tree is watched afresh with a larger read buffer.
        NeedBiggerBuffer = 1,
        Error = 2,
        // The root was removed or moved away.
        RootGone = 3,
    };

    WatcherThread(FolderWatcherPrivate *parent, const QString &path);
    ~WatcherThread() override;

    // Ends the thread; safe before it runs.
    void stop();
    int watchCount() const { return _watchCount.load(); }

    // How long the thread waits after an error, or for a removed root to come back, before it ends.
    static std::chrono::milliseconds ErrorPause;

Q_SIGNALS:
    // written: the paths of the set whose file was written to (or opened for writing) after anything else
    // this read reports of them; placedByDownload: those that a download of the client put in place by a
    // rename after anything else, so that a write reported before was to the file it replaced.
    void changed(const QSet<QString> &path, const QSet<QString> &written, const QSet<QString> &placedByDownload);
    void lostChanges();
    // Not every folder of the tree could be watched: the system's limit of watches is reached.
    void watchLimitReached(int watched);
    // The thread ends without being stopped; no further changes come from it. rootGone: the root was removed or
    // moved away and was not back within the pause, so a root that comes back later can be watched again.
    void failed(const QString &reason, bool rootGone);

protected:
    void run() override;

private:
    using ChangeAction = FolderWatcherPrivate::ChangeAction;

    // What one read tells.
    struct Changes
    {
        QSet<QString> paths;
        QSet<QString> written;
        QSet<QString> placedByDownload;
    };

    WatchChanges watchChanges(size_t size);
    // Reads what the system has queued; nullopt while the cycle goes on.
    std::optional<WatchChanges> readEntries(char *buffer, size_t size);
    std::optional<WatchChanges> processEntries(const char *buffer, size_t length, Changes &changes);
    void processEntry(const inotify_event &event, Changes &changes, const QString &name);
    // Watches the folder and every folder below it; puts what is found below into changes when given.
    bool addWatches(const QString &relativePath, QSet<QString> *changes);
    bool addWatch(const QString &relativePath);
    void removeWatches(const QString &relativePath);
    // A folder moved away whose arrival was not seen: it left the tree.
    void settlePendingMove();
    bool waitForStop(std::chrono::milliseconds timeout);
    bool stopRequested();
    void closeHandle();

    QString absolutePath(const QString &relativePath) const;
    void report(QSet<QString> &changes, const QString &relativePath, ChangeAction action, bool mustExist);

    FolderWatcherPrivate *_parent;
    // With a trailing "/".
    QString _path;
    // The inotify instance of the cycle; -1 outside one.
    int _directory = -1;
    // Signalled to end the thread.
    int _stopEvent = -1;
    int _rootWatch = -1;
    WatchTree _tree;
    std::atomic<int> _watchCount = 0;
    bool _limitReported = false;
    // A folder moved away whose arrival, with the same cookie, may still follow.
    struct PendingMove
    {
        uint32_t cookie;
        QString relativePath;
    };
    std::optional<PendingMove> _pendingMove;
    // The move of a download's temporary file whose arrival at the target may still follow.
    std::optional<uint32_t> _downloadMoveCookie;
    QString _failure;
};

}
