#pragma once

#include "veltarosynclib.h"

#include "common/checksums/checksumalgorithms.h"

#include <QtCore/QByteArray>
#include <QtCore/QMutex>

#include <atomic>
#include <memory>

namespace HVX {

class ChecksumCalculator;
class ListedFile;

// The checksum of an upload's bytes as they are read for sending, across all the request bodies of the upload,
// to be compared with the checksum the requests carry before the upload's last byte goes out: a file written
// in place while it is sent gives a body of old and new bytes that no state of the file ever held.
// Fed on the pool, by one body after the other; a body that starts elsewhere than where the hash stands (a
// resumed upload, a body sent again) has the bytes before it hashed from the same handle first.
class HVX_SYNC_EXPORT UploadHash
{
public:
    enum class Verdict { Pending, Matches, Differs };

    // The checksum expected of the first total bytes of the file, as the request carries it (without its type).
    UploadHash(std::shared_ptr<const ListedFile> file, CheckSums::Algorithm algorithm, const QByteArray &expected, qint64 total);
    ~UploadHash();
    UploadHash(const UploadHash &) = delete;
    UploadHash &operator=(const UploadHash &) = delete;

    qint64 total() const { return _total; }

    // For the pool: the length bytes that were read at the offset for sending. False when the bytes before the
    // offset could not be read or the flag was raised meanwhile; the hash then decides nothing.
    bool take(qint64 offset, const char *data, qint64 length, const std::atomic<bool> *cancelled);
    // Whether all total bytes were taken, and whether they match.
    Verdict verdict() const;

private:
    // Back to the start, for bytes that come before those already taken.
    void restart();

    const std::shared_ptr<const ListedFile> _file;
    const CheckSums::Algorithm _algorithm;
    const QByteArray _expected;
    const qint64 _total;
    mutable QMutex _mutex;
    std::unique_ptr<ChecksumCalculator> _calculator;
    qint64 _position = 0;
    Verdict _verdict = Verdict::Pending;
};

}
