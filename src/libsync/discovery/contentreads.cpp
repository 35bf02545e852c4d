/*
 * Queues what the analysis of a folder wants read from the disk, then does it in one blocking
 * pass. Requests are gathered per entry name, so read() opens a file once and serves both the
 * comparison with its record and the extra checksum types from that one handle. Walks are done
 * before files, and the answers go into an object of their own, which leaves the queue unchanged.
 */
#include "discovery/contentreads.h"

#include "common/checksums/checksumheader.h"
#include "common/checksums/computechecksum.h"
#include "filesystem/listedfile.h"

#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcContentReads, "sync.discovery", QtInfoMsg)
}

namespace HVX {

// Only the type of the given header is the key; its digest plays no part.
QByteArray ContentReads::FileAnswer::checksumLike(const QByteArray &header) const
{
    const auto made = checksums.find(ChecksumHeader::parseChecksumHeader(header).type());
    return made == checksums.cend() ? QByteArray() : made->second;
}

ContentReads::File &ContentReads::file(const QString &name, const QString &absolutePath, quint64 inode)
{
    // A first request creates the entry. A later one for the same name renews path and inode but
    // keeps change time, recorded checksum and types, so both kinds of request can be made in
    // either order.
    File &file = _files[name];
    file.absolutePath = absolutePath;
    file.inode = inode;
    return file;
}

void ContentReads::compareWithRecord(const QString &name, const QString &absolutePath, quint64 inode, qint64 changeTime, const QByteArray &checksumHeader)
{
    File &f = file(name, absolutePath, inode);
    f.changeTime = changeTime;
    f.recordedChecksum = checksumHeader;
}

void ContentReads::checksumLike(const QString &name, const QString &absolutePath, quint64 inode, const QByteArray &checksumHeader)
{
    const auto type = ChecksumHeader::parseChecksumHeader(checksumHeader).type();
    File &f = file(name, absolutePath, inode);
    // Two headers of one type with different digests leave one type here, so the content is hashed
    // once for both.
    if (std::find(f.checksumTypes.cbegin(), f.checksumTypes.cend(), type) == f.checksumTypes.cend()) {
        f.checksumTypes.push_back(type);
    }
}

void ContentReads::walk(const QString &localPath, const QString &originalPath, quint64 inode)
{
    const Walk walk{localPath, originalPath, inode};
    if (std::find(_walks.cbegin(), _walks.cend(), walk) == _walks.cend()) {
        _walks.push_back(walk);
    }
}

ContentReads::Answers ContentReads::read(SyncJournalDb &journal, const QString &localDir, const std::atomic<bool> *cancelled) const
{
    const auto isCancelled = [cancelled] { return cancelled && cancelled->load(); };
    Answers answers;
    for (const auto &[localPath, originalPath, inode] : _walks) {
        if (isCancelled()) {
            return answers;
        }
        answers.walks.push_back(MovedFolderCheck::walk(journal, localDir, localPath, originalPath, inode, cancelled));
    }
    for (auto it = _files.cbegin(); it != _files.cend(); ++it) {
        if (isCancelled()) {
            return answers;
        }
        const File &f = *it;
        // The answer is created before the file is opened, so a file that is skipped below still
        // has an entry, with the defaults: content Other and no checksums.
        FileAnswer &answer = answers.files[it.key()];
        // Without a checksum to compare with the content is another one, unread.
        const bool compare = ChecksumHeader::parseChecksumHeader(f.recordedChecksum).isValid();
        if (!compare && f.checksumTypes.empty()) {
            continue;
        }
        const auto opened = ListedFile::open(f.absolutePath, f.inode);
        if (!opened) {
            qCInfo(lcContentReads) << f.absolutePath << "was not read:" << opened.error().message;
            answer.notAsListed = opened.error().notAsListed();
            continue;
        }
        if (compare) {
            // Taken before the content is read, so the tick check concerns the moment reading
            // began, not when it ended.
            const qint64 readAt = RecordedState::readMoment(f.changeTime);
            answer.recorded = RecordedState::content(**opened, f.recordedChecksum, cancelled);
            answer.readInChangeTick = RecordedState::readInChangeTick(f.changeTime, readAt);
        }
        for (const auto type : f.checksumTypes) {
            const QByteArray checksum = ComputeChecksum::computeNow(**opened, type, cancelled);
            // A failed computation is stored as an empty array, not as a header with an empty
            // digest.
            answer.checksums[type] = checksum.isEmpty() ? QByteArray() : ChecksumHeader(type, checksum).makeChecksumHeader();
        }
    }
    return answers;
}

}
