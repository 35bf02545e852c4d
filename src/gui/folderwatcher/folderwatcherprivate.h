#pragma once

#include "veltaroguilib.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <cstdint>
#include <memory>

namespace HVX {

class FolderWatcher;
class WatcherThread;

// The back end of a folder watcher: one thread that watches the folder's tree and hands the changed paths to
// the watcher on the watcher's own thread.
class HVX_GUI_EXPORT FolderWatcherPrivate : public QObject
{
    Q_OBJECT
public:
    // What happened to an entry, in the terms the system's notifications use.
    enum class ChangeAction : uint8_t {
        ACTION_ADDED = 1,
        ACTION_REMOVED = 2,
        ACTION_MODIFIED = 3,
        ACTION_RENAMED_OLD_NAME = 4,
        ACTION_RENAMED_NEW_NAME = 5,
    };
    Q_ENUM(ChangeAction)

    // Starts the thread at once.
    FolderWatcherPrivate(FolderWatcher *parent, const QString &path);
    // Stops the thread and waits for its end.
    ~FolderWatcherPrivate() override;

    // Set by the thread once it watches the tree; never reset.
    bool isReady() const { return _ready.load(); }
    void setReady() { _ready.store(true); }
    int watchCount() const;

    // For tests. While muted, back ends read no notifications, so the system queues them up to its limit.
    static std::atomic<bool> mutedForTesting;
    // For tests: a back end fails to add watches beyond this count as it does at the system's limit; 0: the
    // system's limit only.
    static std::atomic<int> watchLimitForTesting;

private:
    FolderWatcher *_parent;
    std::unique_ptr<WatcherThread> _thread;
    std::atomic<bool> _ready = false;
};

}
