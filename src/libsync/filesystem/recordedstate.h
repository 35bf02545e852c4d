#pragma once

#include "veltarosynclib.h"

#include "filesystem/filechangedinfo.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <atomic>

namespace HVX {

class ListedFile;

// Whether a local file is still the one that was recorded (or seen before). Equal size and modification time
// do not make equal content: tools rewrite files and keep both. Another inode or another change time shows
// that something happened to the file; then only its content, against the recorded checksum, can say it is
// unchanged. A file whose inode and change time are as recorded is not read. Reads block: they are for the
// thread pool, never for the thread of the windows.
class HVX_SYNC_EXPORT RecordedState
{
public:
    // The change time of a record made before records kept one: the next look takes the one it finds,
    // unread, once.
    static constexpr qint64 ChangeTimeUnknown = 0;
    // The change time of a record whose file was read in the tick of its change time: a second write in that
    // tick would show in nothing but the content, so the next look reads it, once.
    static constexpr qint64 ChangeTimeCheckOnce = -1;

    enum class Verdict {
        Same,
        Changed,
        // Size and modification time are as recorded, the inode or the change time is not.
        ContentDecides,
    };

    // Files only: folders are told by their type.
    static Verdict compare(const FileSystem::FileChangedInfo &recorded, const FileSystem::FileChangedInfo &now);

    enum class Content {
        AsRecorded,
        // Another content, or none that can be read; or no checksum to compare with.
        Other,
        // The entry is no longer the listed file (a link, a FIFO, a folder or another file took its name, or
        // it is gone): nothing was read.
        NotAsListed,
    };
    // Reads the file through one handle that must be the regular file of the listed inode (0: any): whether its
    // content has the checksum given. With size and time as recorded a checksum of any type tells a change
    // (an ADLER32 one too, which is what a server that lists no other leaves); without one it is Other, unread.
    // A raised cancel flag ends the read as Other.
    static Content content(
        const QString &absolutePath, quint64 inode, const QByteArray &checksumHeader, const std::atomic<bool> *cancelled = nullptr);
    // The same through a handle that is open already: AsRecorded or Other.
    static Content content(const ListedFile &file, const QByteArray &checksumHeader, const std::atomic<bool> *cancelled = nullptr);

    // compare(), and the content when that decides; now's inode is the one listed.
    static bool asRecorded(const QString &absolutePath, const FileSystem::FileChangedInfo &recorded, const FileSystem::FileChangedInfo &now,
        const std::atomic<bool> *cancelled = nullptr);

    // Now, on the clock the file system takes its change times from (nanoseconds).
    static qint64 now();
    // The moment to read a file of that change time from: after the change time's tick where the tick is
    // short (waits a few milliseconds at most), so that a write after the read shows in the change time.
    static qint64 readMoment(qint64 changeTime);
    // Whether a file of that change time, read from that moment on, may have been written again unseen: read in
    // the tick of its change time (or before it). A change time in whole seconds is of a file system that
    // keeps no finer one, its tick is the second.
    static bool readInChangeTick(qint64 changeTime, qint64 readAt);
    // Whether a record of a file of that change time, made now, may miss a write still to come in the same
    // tick: on a file system that keeps change times in whole seconds, while their second lasts. Such a record
    // says ChangeTimeCheckOnce, whatever made it.
    static bool recordedInChangeTick(qint64 changeTime);

    // How many files were read to decide, since the program started.
    static qint64 contentReads();
};

}
