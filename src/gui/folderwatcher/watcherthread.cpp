/*
 * Runs a thread that turns inotify events into sets of absolute paths. run repeats watchChanges,
 * one call being one cycle with its own inotify instance and a tree filled afresh; the outcome
 * decides whether another cycle starts, the root is waited for or the thread ends. Within a cycle
 * poll waits for events or a stop, readEntries empties the queue, processEntries splits a buffer
 * into events, and processEntry updates the watches and the sets of that read. While the thread
 * runs, others reach it through the stop event and the watch count.
 */
#include "folderwatcher/watcherthread.h"

#include "propagator/download/downloadtmpfilename.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QScopeGuard>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

Q_DECLARE_LOGGING_CATEGORY(lcFolderWatcher)

namespace {
constexpr size_t firstBufferSize = 40960;
constexpr size_t largestBufferSize = 65536;

// File and folder names, folders, attributes and times, and writes: what the Windows notification filter asks.
constexpr uint32_t changeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_EXCL_UNLINK | IN_ONLYDIR;
// The root is followed when it is a link; it also tells when it goes itself.
constexpr uint32_t rootMask = changeMask | IN_DELETE_SELF | IN_MOVE_SELF;
// A link below the root is not followed; together with IN_ONLYDIR the call then fails with
// ENOTDIR, which addWatch passes over in silence.
constexpr uint32_t folderMask = changeMask | IN_DONT_FOLLOW;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isFolder(const QString &path, const dirent *entry)
{
    // Some file systems leave the type unknown, and only then is the extra lstat paid. A link does
    // not count as a folder either way, so links that form a loop cannot trap addWatches.
    if (entry->d_type != DT_UNKNOWN) {
        return entry->d_type == DT_DIR;
    }
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}
}

namespace HVX {

std::chrono::milliseconds WatcherThread::ErrorPause = 2s;

WatcherThread::WatcherThread(FolderWatcherPrivate *parent, const QString &path)
    : _parent(parent)
    , _path(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'))
    // Made here, so that a stop before the thread runs is not lost.
    , _stopEvent(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

WatcherThread::~WatcherThread()
{
    closeHandle();
    if (_stopEvent != -1) {
        ::close(_stopEvent);
    }
}

void WatcherThread::stop()
{
    // The counter written here is never read back, so the event stays readable and each later poll
    // on it sees the stop, whichever wait the thread is in.
    const uint64_t one = 1;
    if (_stopEvent == -1 || ::write(_stopEvent, &one, sizeof(one)) != sizeof(one)) {
        qCWarning(lcFolderWatcher) << "Could not signal the folder watcher thread to stop:" << errorText(errno);
    }
}

// True when the stop event is signalled within the timeout; a timeout and an interrupted poll both
// give false. A timeout of zero only looks, without waiting.
bool WatcherThread::waitForStop(std::chrono::milliseconds timeout)
{
    pollfd stop = {_stopEvent, POLLIN, 0};
    return ::poll(&stop, 1, static_cast<int>(timeout.count())) == 1;
}

bool WatcherThread::stopRequested()
{
    return waitForStop(0ms);
}

void WatcherThread::run()
{
    if (_stopEvent == -1) {
        _failure = errorText(errno);
        qCWarning(lcFolderWatcher) << "Failed to create the stop event for" << _path << ", error:" << _failure;
        Q_EMIT failed(_failure, false);
        return;
    }
    size_t size = firstBufferSize;
    while (true) {
        switch (watchChanges(size)) {
        case WatchChanges::Stop:
            return;
        case WatchChanges::NeedBiggerBuffer:
            // The first overflow turns 40960 into 81920, cut to 65536; later cycles stay at that
            // size.
            size = std::min(size * 2, largestBufferSize);
            continue;
        case WatchChanges::RootGone: {
            // A folder put back in the root's place within the pause is watched from scratch; the first look comes
            // a moment later, so that a root that keeps going does not keep the thread busy.
            const auto deadline = std::chrono::steady_clock::now() + ErrorPause;
            // With a pause of 2 s the folder is looked for about 20 times, 100 ms apart, and a
            // stop ends the wait at once. Taking the smaller time keeps a shorter ErrorPause from
            // being stretched to 100 ms.
            do {
                if (waitForStop(std::min<std::chrono::milliseconds>(100ms, ErrorPause))) {
                    return;
                }
            } while (!QFileInfo(_path).isDir() && std::chrono::steady_clock::now() < deadline);
            if (QFileInfo(_path).isDir()) {
                qCInfo(lcFolderWatcher) << "The folder" << _path << "is back, watching it again";
                // The root was already reported when it went. This second report covers what the
                // returned folder holds, whose arrival no watch saw.
                Q_EMIT lostChanges();
                Q_EMIT changed({_path}, {}, {});
                continue;
            }
            _failure = QStringLiteral("the folder was removed or moved away");
            qCWarning(lcFolderWatcher) << "Stopped watching" << _path << ":" << _failure;
            Q_EMIT failed(_failure, true);
            return;
        }
        case WatchChanges::Error:
            // The failure is emitted only after the pause, and not at all when a stop comes first.
            if (waitForStop(ErrorPause)) {
                return;
            }
            Q_EMIT failed(_failure, false);
            return;
        }
    }
}

WatcherThread::WatchChanges WatcherThread::watchChanges(size_t size)
{
    // Non-blocking, so that readEntries can read until EAGAIN instead of hanging in read, where a
    // stop would go unnoticed.
    _directory = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (_directory == -1) {
        _failure = errorText(errno);
        qCWarning(lcFolderWatcher) << "Failed to create handle for" << _path << ", error:" << _failure;
        return WatchChanges::Error;
    }
    // Closing the instance on each way out also drops all its watches in the system.
    const auto closeAtEnd = qScopeGuard([this] { closeHandle(); });
    // Watch descriptors are only valid within one inotify instance, so entries kept from the cycle
    // before could name the wrong folders.
    _tree.clear();
    _pendingMove.reset();
    _downloadMoveCookie.reset();
    _limitReported = false;
    // Only the root's watch is a condition for the cycle; a folder below that cannot be watched
    // does not end it.
    if (!addWatch(QString())) {
        return WatchChanges::Error;
    }
    // No set is passed, so what the tree holds at the start is not reported as changed.
    addWatches(QString(), nullptr);
    // Set only after the walk over the tree, so that whoever waits for isReady does not count on
    // watches still to be added.
    _parent->setReady();

    // The first buffer lives in the cycle's own storage.
    std::array<char, firstBufferSize> firstBuffer;
    std::vector<char> largerBuffer(size > firstBufferSize ? size : 0);
    char *buffer = size > firstBufferSize ? largerBuffer.data() : firstBuffer.data();

    while (true) {
        const bool muted = FolderWatcherPrivate::mutedForTesting.load();
        std::array<pollfd, 2> waitOn = {{{_directory, POLLIN, 0}, {_stopEvent, POLLIN, 0}}};
        // While muted only the stop event is polled, since the unread events would make poll
        // return at once again and again. The 50 ms timeout lets the loop notice the end of the
        // muting.
        pollfd *first = muted ? &waitOn[1] : &waitOn[0];
        const nfds_t count = muted ? 1 : 2;
        // A folder moved away is paired with its arrival, which the system queues right after it.
        const int timeout = muted ? 50 : (_pendingMove ? 10 : -1);
        const int ready = ::poll(first, count, timeout);
        if (ready == -1) {
            if (errno == EINTR) {
                continue;
            }
            _failure = errorText(errno);
            qCWarning(lcFolderWatcher) << "Waiting for changes failed" << _failure;
            return WatchChanges::Error;
        }
        if (ready == 0) {
            // Unmuted, only the 10 ms of a pending move can run out: the arrival did not come, so
            // the folder left the tree.
            if (!muted) {
                settlePendingMove();
            }
            continue;
        }
        if (!muted && (waitOn[0].revents & POLLIN)) {
            if (const auto outcome = readEntries(buffer, size)) {
                return *outcome;
            }
        }
        // Looked at after the queue was read, so that changes queued before the stop are still
        // emitted.
        if (waitOn[1].revents & POLLIN) {
            qCDebug(lcFolderWatcher) << "Received stop event, aborting folder watcher thread";
            return WatchChanges::Stop;
        }
    }
}

std::optional<WatcherThread::WatchChanges> WatcherThread::readEntries(char *buffer, size_t size)
{
    while (!FolderWatcherPrivate::mutedForTesting.load()) {
        const ssize_t length = ::read(_directory, buffer, size);
        if (length == -1) {
            // EAGAIN means the queue is empty. After an interrupted read the events are still
            // queued, and the next poll returns for them at once.
            if (errno == EAGAIN || errno == EINTR) {
                return std::nullopt;
            }
            _failure = errorText(errno);
            qCWarning(lcFolderWatcher) << "Reading the changes failed" << _failure;
            return WatchChanges::Error;
        }
        if (length == 0) {
            return std::nullopt;
        }
        Changes changes;
        const auto outcome = processEntries(buffer, static_cast<size_t>(length), changes);
        // What the buffer held before an overflow or the loss of the root is still delivered,
        // ahead of the report of the root itself.
        if (!changes.paths.isEmpty()) {
            Q_EMIT changed(changes.paths, changes.written, changes.placedByDownload);
        }
        if (outcome) {
            if (*outcome == WatchChanges::NeedBiggerBuffer) {
                qCWarning(lcFolderWatcher) << "The queue of changes overflowed! Triggering a generic change and watching anew";
            } else {
                qCWarning(lcFolderWatcher) << "The watched folder" << _path << "was removed or moved away";
            }
            Q_EMIT lostChanges();
            Q_EMIT changed({_path}, {}, {});
            return outcome;
        }
    }
    return std::nullopt;
}

// Walks the records of one buffer, each a header followed by event.len bytes of name. With a
// 16-byte header and a name padded to 16 bytes, offset grows by 32. Without a result the buffer is
// used up; an outcome drops the events behind it, since the cycle ends there.
std::optional<WatcherThread::WatchChanges> WatcherThread::processEntries(const char *buffer, size_t length, Changes &changes)
{
    size_t offset = 0;
    while (offset + sizeof(inotify_event) <= length) {
        // Copied out, because a position in a char buffer need not be aligned for the struct.
        inotify_event event;
        std::memcpy(&event, buffer + offset, sizeof(event));
        const char *name = buffer + offset + sizeof(inotify_event);
        offset += sizeof(inotify_event) + event.len;
        if (offset > length) {
            break;
        }

        // The overflow event belongs to no watch, so it has to be caught before the lookup in the
        // tree would skip it.
        if (event.mask & IN_Q_OVERFLOW) {
            return WatchChanges::NeedBiggerBuffer;
        }
        if (event.wd == _rootWatch && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))) {
            return WatchChanges::RootGone;
        }
        // The system ended this watch, either because the folder is gone or because removeWatches
        // asked for it; in the second case the tree has dropped it already and remove does
        // nothing. The event carries no name, so it must be handled before the test for an empty
        // one.
        if (event.mask & IN_IGNORED) {
            _tree.remove(event.wd);
            _watchCount.store(_tree.size());
            continue;
        }
        // The folders' own events; their parents report them by name.
        if (event.len == 0 || !_tree.contains(event.wd)) {
            continue;
        }
        // The name is padded with zero bytes: "a.txt" in a field of 16 gives a length of 5.
        QByteArray fileName(name, static_cast<qsizetype>(::strnlen(name, event.len)));
        processEntry(event, changes, QFile::decodeName(fileName));
    }
    return std::nullopt;
}

// Updates the watches and the sets for one named event. Renaming folder "a" to "b" first stores
// the cookie with "a"; the arrival with the same cookie then renames "a" and all below it in the
// tree, keeping the watches. Both paths are reported, but not the folder's contents.
void WatcherThread::processEntry(const inotify_event &event, Changes &changes, const QString &name)
{
    const QString folder = _tree.path(event.wd);
    const QString relativePath = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    const bool isDir = event.mask & IN_ISDIR;
    const bool arrivalOfPendingMove = (event.mask & IN_MOVED_TO) && _pendingMove && _pendingMove->cookie == event.cookie;
    // Any other event means that the arrival did not follow directly. The old watches go first, so
    // that a new folder created at the old path does not get mixed up with them.
    if (!arrivalOfPendingMove) {
        settlePendingMove();
    }

    if (event.mask & IN_MOVED_FROM) {
        if (isDir) {
            _pendingMove = PendingMove{event.cookie, relativePath};
        } else if (isDownloadTmpFileName(name)) {
            _downloadMoveCookie = event.cookie;
        }
        report(changes.paths, relativePath, ChangeAction::ACTION_RENAMED_OLD_NAME, false);
    } else if (event.mask & IN_MOVED_TO) {
        if (arrivalOfPendingMove && _tree.watch(_pendingMove->relativePath) != -1) {
            _tree.move(_pendingMove->relativePath, relativePath);
            _pendingMove.reset();
        } else if (isDir) {
            // Moved in from outside, or moved on before its own watch was added.
            _pendingMove.reset();
            addWatches(relativePath, &changes.paths);
        }
        report(changes.paths, relativePath, arrivalOfPendingMove || !isDir ? ChangeAction::ACTION_RENAMED_NEW_NAME : ChangeAction::ACTION_ADDED, true);
        if (!isDir && _downloadMoveCookie == event.cookie) {
            // The client's own download: the file before it (its lock check opened it for writing) is gone.
            _downloadMoveCookie.reset();
            const QString path = absolutePath(relativePath);
            changes.written.remove(path);
            changes.placedByDownload.insert(path);
        }
    } else if (event.mask & IN_CREATE) {
        if (isDir) {
            addWatches(relativePath, &changes.paths);
        }
        report(changes.paths, relativePath, ChangeAction::ACTION_ADDED, true);
    } else if (event.mask & IN_DELETE) {
        report(changes.paths, relativePath, ChangeAction::ACTION_REMOVED, false);
    } else if (!isDir) {
        // A folder's own attributes and times are not reported.
        report(changes.paths, relativePath, ChangeAction::ACTION_MODIFIED, true);
        const QString path = absolutePath(relativePath);
        // A change of attributes is reported but is no write. The path is missing from the set
        // when report found the file gone, and written is to name only paths of the set.
        if ((event.mask & (IN_MODIFY | IN_CLOSE_WRITE)) && changes.paths.contains(path)) {
            changes.written.insert(path);
            // The later event wins: a file placed by a download and then written to ends up in
            // written only, and in the reverse order in placedByDownload only.
            changes.placedByDownload.remove(path);
        }
    }
}

void WatcherThread::settlePendingMove()
{
    if (!_pendingMove) {
        return;
    }
    // The reset comes last, because removeWatches is given a reference to the string inside the
    // pending move.
    removeWatches(_pendingMove->relativePath);
    _pendingMove.reset();
}

// Adds the path once per read; the action only serves the log line. A path already in the set is
// not checked again, so it stays even if the file vanishes later in the same read.
void WatcherThread::report(QSet<QString> &changes, const QString &relativePath, ChangeAction action, bool mustExist)
{
    const QString path = absolutePath(relativePath);
    if (changes.contains(path)) {
        return;
    }
    if (mustExist) {
        struct stat status = {};
        // Only ENOENT drops the path. Any other error leaves open whether the file exists, so the
        // change is still reported.
        if (::lstat(QFile::encodeName(path).constData(), &status) == -1 && errno == ENOENT) {
            qCInfo(lcFolderWatcher) << "Ignoring change in" << path << "the file no longer exists, probably a temporary file." << action;
            return;
        }
    }
    changes.insert(path);
}

QString WatcherThread::absolutePath(const QString &relativePath) const
{
    // Also takes off the trailing slash when the relative path is empty: "/data/sync/" becomes
    // "/data/sync".
    return QDir::cleanPath(_path + relativePath);
}

bool WatcherThread::addWatches(const QString &relativePath, QSet<QString> *changes)
{
    // A list of folders still to visit instead of recursion, so that a deep tree does not use up
    // the stack.
    QList<QString> folders{relativePath};
    bool complete = true;
    while (!folders.isEmpty()) {
        const QString folder = folders.takeLast();
        // The watch starts before the folder is listed. An entry made in between is seen by the
        // listing, by an event or by both, and the set absorbs the double; the other order could
        // miss it. The root is left out here because watchChanges has added its watch.
        if (!folder.isEmpty() && !addWatch(folder)) {
            complete = false;
            continue;
        }
        const QString path = absolutePath(folder);
        DIR *dir = ::opendir(QFile::encodeName(path).constData());
        if (!dir) {
            continue;
        }
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
                continue;
            }
            const QString name = QFile::decodeName(entry->d_name);
            const QString child = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
            // What a new folder already holds when its watch starts was made unseen.
            if (changes) {
                report(*changes, child, ChangeAction::ACTION_ADDED, false);
            }
            if (isFolder(path + QLatin1Char('/') + name, entry)) {
                folders.append(child);
            }
        }
        ::closedir(dir);
    }
    return complete;
}

bool WatcherThread::addWatch(const QString &relativePath)
{
    const bool isRoot = relativePath.isEmpty();
    const int limit = FolderWatcherPrivate::watchLimitForTesting.load();
    int watch = -1;
    // Preset so that the limit for tests takes the same path as the system's. With a limit of 3
    // the root and two folders are watched, the next one fails and watchLimitReached tells 3.
    int error = ENOSPC;
    if (limit <= 0 || _tree.size() < limit) {
        const QString path = isRoot ? _path : absolutePath(relativePath);
        watch = ::inotify_add_watch(_directory, QFile::encodeName(path).constData(), isRoot ? rootMask : folderMask);
        error = errno;
    }
    if (watch != -1) {
        _tree.insert(watch, relativePath);
        if (isRoot) {
            _rootWatch = watch;
        }
        _watchCount.store(_tree.size());
        return true;
    }

    if (error == ENOSPC) {
        if (!_limitReported) {
            _limitReported = true;
            qCWarning(lcFolderWatcher) << "The system's limit of watches is reached: not watching" << absolutePath(relativePath)
                                       << "and further folders, watching" << _tree.size();
            Q_EMIT watchLimitReached(_tree.size());
        }
        // Only a root that cannot be watched ends the cycle with an error, so only then is the
        // text needed for the failed signal.
        if (isRoot) {
            _failure = errorText(error);
        }
    } else if (isRoot) {
        _failure = errorText(error);
        qCWarning(lcFolderWatcher) << "Failed to create handle for" << _path << ", error:" << _failure;
    } else if (error != ENOENT && error != ENOTDIR) {
        // A folder that is gone again is no loss; its parent reports it.
        qCWarning(lcFolderWatcher) << "Cannot watch" << absolutePath(relativePath) << ", error:" << errorText(error);
    }
    return false;
}

void WatcherThread::removeWatches(const QString &relativePath)
{
    // A list of its own, so the tree can be changed in the loop. Events still queued for these
    // descriptors are skipped later, as the tree no longer knows them.
    const QList<int> watches = _tree.subtree(relativePath);
    for (const int watch : watches) {
        ::inotify_rm_watch(_directory, watch);
        _tree.remove(watch);
    }
    _watchCount.store(_tree.size());
}

void WatcherThread::closeHandle()
{
    if (_directory != -1) {
        ::close(_directory);
        _directory = -1;
    }
    _rootWatch = -1;
}

}
