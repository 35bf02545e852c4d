#pragma once

#include "veltarosynclib.h"

#include "filesystem/filechangedinfo.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace HVX {

// Whether a local file is still the one that was recorded (or seen before). Equal size and modification time
// do not make equal content: tools rewrite files and keep both. Another inode or another change time shows
// that something happened to the file; then only its content, against a trusted checksum, can say it is
// unchanged. A file whose inode and change time are as recorded is not read.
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

    // Reads the file: true when its content has the trusted checksum given; without one, false.
    static bool contentAsRecorded(const QString &absolutePath, const QByteArray &checksumHeader);

    // compare(), and the content when that decides.
    static bool asRecorded(const QString &absolutePath, const FileSystem::FileChangedInfo &recorded, const FileSystem::FileChangedInfo &now);

    // Now, on the clock the file system takes its change times from (nanoseconds).
    static qint64 now();
    // The moment to read a file of that change time from: after the change time's tick where the tick is
    // short (waits a few milliseconds at most), so that a write after the read shows in the change time.
    static qint64 readMoment(qint64 changeTime);
    // Whether a file of that change time, read from that moment on, may have been written again unseen: read in
    // the tick of its change time (or before it). A change time in whole seconds is of a file system that
    // keeps no finer one, its tick is the second.
    static bool readInChangeTick(qint64 changeTime, qint64 readAt);

    // How many files were read to decide, since the program started.
    static qint64 contentReads();
};

}
