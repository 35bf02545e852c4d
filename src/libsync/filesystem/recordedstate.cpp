/*
 * Decides whether a file is still the recorded one, at the lowest cost that settles it.
 * asRecorded() first lets compare() judge the metadata and reads the file only when that leaves
 * the question open; content() then hashes it through a ListedFile. The remaining functions deal
 * with the resolution of change times: when to read, and whether a later write could go unnoticed.
 */
#include "filesystem/recordedstate.h"

#include "common/checksums/checksumheader.h"
#include "common/checksums/computechecksum.h"
#include "filesystem/listedfile.h"

#include <QtCore/QLoggingCategory>

#include <atomic>
#include <chrono>
#include <thread>

#include <time.h>

namespace {
Q_LOGGING_CATEGORY(lcRecordedState, "sync.filesystem.recordedstate", QtInfoMsg)

std::atomic<qint64> reads{0};
constexpr qint64 nanoseconds = 1000000000;
}

namespace HVX {

RecordedState::Verdict RecordedState::compare(const FileSystem::FileChangedInfo &recorded, const FileSystem::FileChangedInfo &now)
{
    // A modification time missing on either side counts as a change, so no checksum is computed
    // for it.
    if (recorded.size != now.size || !recorded.modtime || !now.modtime || *recorded.modtime != *now.modtime) {
        return Verdict::Changed;
    }
    // Compared only when both sides know their inode. This comes before the change time, so a
    // replaced file is read even when its record has no change time.
    if (recorded.inode && now.inode && *recorded.inode != *now.inode) {
        return Verdict::ContentDecides;
    }
    if (!recorded.changeTime || *recorded.changeTime == ChangeTimeUnknown) {
        return Verdict::Same;
    }
    // With equal size and modification time, a change time recorded as 5 and found as 9 leads to a
    // read. So does a file whose present change time is not known.
    if (*recorded.changeTime == ChangeTimeCheckOnce || !now.changeTime || *recorded.changeTime != *now.changeTime) {
        return Verdict::ContentDecides;
    }
    return Verdict::Same;
}

RecordedState::Content RecordedState::content(
    const QString &absolutePath, quint64 inode, const QByteArray &checksumHeader, const std::atomic<bool> *cancelled)
{
    // Tested before the open, so a record without a usable checksum costs no file access.
    if (!ChecksumHeader::parseChecksumHeader(checksumHeader).isValid()) {
        return Content::Other;
    }
    const auto file = ListedFile::open(absolutePath, inode);
    if (!file) {
        qCInfo(lcRecordedState) << absolutePath << "was not read:" << file.error().message;
        if (file.error().notAsListed()) {
            return Content::NotAsListed;
        }
        return Content::Other;
    }
    return content(**file, checksumHeader, cancelled);
}

RecordedState::Content RecordedState::content(const ListedFile &file, const QByteArray &checksumHeader, const std::atomic<bool> *cancelled)
{
    const auto parsed = ChecksumHeader::parseChecksumHeader(checksumHeader);
    if (!parsed.isValid()) {
        return Content::Other;
    }
    ++reads;
    const QByteArray checksum = ComputeChecksum::computeNow(file, parsed.type(), cancelled);
    // An empty result means that no checksum was obtained and never counts as equal. Case is
    // ignored, so "AB12" matches "ab12".
    const bool same = !checksum.isEmpty() && checksum.compare(parsed.checksum(), Qt::CaseInsensitive) == 0;
    qCInfo(lcRecordedState) << file.path() << (same ? "holds the recorded content" : "does not hold the recorded content");
    return same ? Content::AsRecorded : Content::Other;
}

bool RecordedState::asRecorded(const QString &absolutePath, const FileSystem::FileChangedInfo &recorded, const FileSystem::FileChangedInfo &now,
    const std::atomic<bool> *cancelled)
{
    switch (compare(recorded, now)) {
    case Verdict::Same:
        return true;
    case Verdict::Changed:
        return false;
    case Verdict::ContentDecides:
        break;
    }
    // Without a listed inode, 0 accepts any regular file at the path. Both Other and NotAsListed
    // end as false.
    return content(absolutePath, now.inode.value_or(0), recorded.checksumHeader, cancelled) == Content::AsRecorded;
}

qint64 RecordedState::now()
{
    // The coarse clock: file times are taken from it, and a fine one runs ahead of them within a tick.
    struct timespec ts = {};
    clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    return static_cast<qint64>(ts.tv_sec) * nanoseconds + ts.tv_nsec;
}

qint64 RecordedState::readMoment(qint64 changeTime)
{
    // A change time in whole seconds has a tick too long to wait for.
    if (changeTime % nanoseconds != 0) {
        // Ends after 50 sleeps even if the clock has not passed the change time, as with one lying
        // in the future. The moment returned is then not later than the change time, and
        // readInChangeTick() answers true for it.
        for (int waited = 0; waited < 50 && now() <= changeTime; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return now();
}

bool RecordedState::readInChangeTick(qint64 changeTime, qint64 readAt)
{
    if (changeTime >= readAt) {
        return true;
    }
    // A change time of 5000000000 read at 5300000000 falls in the same second and gives true; read
    // at 6000000000 it gives false.
    return changeTime % nanoseconds == 0 && changeTime / nanoseconds == readAt / nanoseconds;
}

bool RecordedState::recordedInChangeTick(qint64 changeTime)
{
    // The first test keeps out the markers 0 and -1, which are no times. A change time of
    // 5000000000 gives true until the clock reaches second 6, and a change time ahead of the clock
    // gives true as well.
    return changeTime > 0 && changeTime % nanoseconds == 0 && now() / nanoseconds <= changeTime / nanoseconds;
}

qint64 RecordedState::contentReads()
{
    return reads;
}

}
