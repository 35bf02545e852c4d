/*
 * Hashes an upload's bytes in file order and settles on a verdict once the expected total is
 * reached. Bodies may start anywhere: the hash either restarts or reads the gap from the file, so
 * the calculator sees one unbroken run from byte 0. A mutex guards the position, calculator and
 * verdict together.
 */
#include "propagator/upload/uploadhash.h"

#include "common/checksums/checksumcalculator.h"
#include "filesystem/listedfile.h"

#include <algorithm>

namespace {
constexpr qint64 prefixBlockSize = 1024 * 1024;
}

namespace HVX {

UploadHash::UploadHash(std::shared_ptr<const ListedFile> file, CheckSums::Algorithm algorithm, const QByteArray &expected, qint64 total)
    : _file(std::move(file))
    , _algorithm(algorithm)
    , _expected(expected)
    , _total(total)
{
    restart();
}

UploadHash::~UploadHash() = default;

// Apart from the constructor, callers hold the mutex already.
void UploadHash::restart()
{
    _calculator = std::make_unique<ChecksumCalculator>(_algorithm);
    _position = 0;
    _verdict = Verdict::Pending;
    if (_total == 0) {
        // No body will bring bytes.
        _verdict = !_expected.isEmpty() && _calculator->result() == _expected ? Verdict::Matches : Verdict::Differs;
    }
}

bool UploadHash::take(qint64 offset, const char *data, qint64 length, const std::atomic<bool> *cancelled)
{
    QMutexLocker lock(&_mutex);
    // A settled verdict also forces a restart, since the calculator's result was taken. With
    // nothing to hash, the verdict from restart stays.
    if (offset < _position || (_verdict != Verdict::Pending && _total > 0)) {
        restart();
    }
    if (_position < offset) {
        // The bytes before the body, which an earlier body or run sent.
        QByteArray buffer(std::min(prefixBlockSize, offset - _position), Qt::Uninitialized);
        // Fresh hash, body at 6: bytes 0 to 5 are read first. The flag is checked before each
        // block, and giving up restarts, so no half-read prefix remains.
        while (_position < offset) {
            if (cancelled && cancelled->load()) {
                restart();
                return false;
            }
            const qint64 read = _file->read(_position, buffer.data(), std::min<qint64>(buffer.size(), offset - _position));
            if (read <= 0) {
                restart();
                return false;
            }
            _calculator->addData(buffer.constData(), read);
            _position += read;
        }
    }
    _calculator->addData(data, length);
    _position += length;
    // Running past the total, or having no expected checksum, counts as Differs.
    if (_position >= _total) {
        _verdict = _position == _total && !_expected.isEmpty() && _calculator->result() == _expected ? Verdict::Matches : Verdict::Differs;
    }
    return true;
}

UploadHash::Verdict UploadHash::verdict() const
{
    QMutexLocker lock(&_mutex);
    return _verdict;
}

}
