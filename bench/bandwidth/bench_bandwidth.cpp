// Uploads and downloads one file through the propagator against the test server under absolute bandwidth
// limits and prints the rate reached next to the limit.

#include "filesystem/filesystem.h"
#include "propagator/bandwidth/bandwidthmanager.h"
#include "propagator/halviopropagator.h"
#include "support/testutils.h"
#include "uploadfixture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonObject>
#include <QtCore/QTextStream>

#include <cstdio>

using namespace HVX;

namespace {

// Each limit gets one pass: main() resets the server, then upload() and download() each build a
// fixture, attach a BandwidthManager with the limit to the propagator, and time one run of a
// single item. The outcome travels in a Measurement to report(), which turns bytes and
// milliseconds into a rate. File sizes grow with the limit, so a transfer that keeps to it takes
// about the same number of seconds at every limit. Failures are printed and remembered, and the
// remaining limits are still measured.
struct Measurement
{
    bool ok = false;
    qint64 bytes = 0;
    qint64 msec = 0;
};

Measurement upload(Test::TestServer &server, qint64 limit, qint64 bytes)
{
    Test::UploadFixture fixture(server, Test::UploadFixture::Protocol::SingleRequest);
    fixture.writeLocal(QStringLiteral("up.bin"), QByteArray(bytes, 'u'));
    auto item = fixture.uploadItem(QStringLiteral("up.bin"));
    auto *p = fixture.sync().makePropagator();
    // Manager and limit are in place before the timer and run() start, so no part of the timed
    // transfer comes before the limit.
    p->_bandwidthManager = new BandwidthManager(p);
    p->_bandwidthManager->setCurrentUploadLimit(limit);
    QElapsedTimer timer;
    timer.start();
    Measurement result;
    // Both conditions count: the run must succeed within its timeout, and the item itself must end
    // as Success.
    result.ok = fixture.sync().run({item}, 600000) && item->_status == SyncFileItem::Success;
    if (!result.ok) {
        std::fprintf(stderr, "upload: %s\n", qPrintable(item->_errorString));
    }
    result.msec = timer.elapsed();
    result.bytes = bytes;
    return result;
}

Measurement download(Test::TestServer &server, qint64 limit, qint64 bytes)
{
    // Large contents go into the server's folder directly rather than through its control interface.
    const QString serverFile = server.spacePath(QStringLiteral("alice")) + QStringLiteral("/down.bin");
    Test::writeFile(serverFile, QByteArray(bytes, 'd'));
    FileSystem::setModTime(FileSystem::toFilesystemPath(serverFile), 1700000000);
    // The file was written behind the server's back, so the rescan has to come before the metadata
    // query that supplies the item's etag and file id.
    server.control("POST", QStringLiteral("rescan"));
    const auto meta = server.metadata(QStringLiteral("alice"), QStringLiteral("down.bin"));
    Test::UploadFixture fixture(server, Test::UploadFixture::Protocol::SingleRequest);
    auto item = Test::makeItem(QStringLiteral("down.bin"), CSyncEnums::CSYNC_INSTRUCTION_NEW, SyncFileItem::Down);
    item->_size = bytes;
    // Same value as the modification time given to the server's file above, so item and file
    // agree.
    item->_modtime = 1700000000;
    item->_etag = meta.value(QStringLiteral("etag")).toString();
    item->_fileId = meta.value(QStringLiteral("fileId")).toString().toUtf8();
    auto *p = fixture.sync().makePropagator();
    p->_bandwidthManager = new BandwidthManager(p);
    p->_bandwidthManager->setCurrentDownloadLimit(limit);
    QElapsedTimer timer;
    timer.start();
    Measurement result;
    result.ok = fixture.sync().run({item}, 600000) && item->_status == SyncFileItem::Success;
    if (!result.ok) {
        std::fprintf(stderr, "download: %s\n", qPrintable(item->_errorString));
    }
    // A reported success is not enough: the local file must also have the full size.
    result.ok = result.ok
        && FileSystem::getSize(FileSystem::toFilesystemPath(fixture.sync().localFile(QStringLiteral("down.bin")))) == bytes;
    result.msec = timer.elapsed();
    result.bytes = bytes;
    return result;
}

void report(const char *direction, qint64 limit, const Measurement &m)
{
    // With limit 100000 and 5 seconds, 500000 bytes in 5000 ms give 100000 B/s, or 100 %. A time
    // of 0 ms yields rate 0 instead of a division by zero.
    const double rate = m.msec > 0 ? m.bytes * 1000.0 / m.msec : 0;
    std::printf("%-8s limit %8lld B/s  %9lld bytes in %6lld ms  = %10.0f B/s  (%5.1f %% of the limit)%s\n", direction,
        static_cast<long long>(limit), static_cast<long long>(m.bytes), static_cast<long long>(m.msec), rate, 100.0 * rate / limit,
        m.ok ? "" : "  FAILED");
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;
    // Qt reads this variable while the application object is constructed, so here it serves
    // processes started later; the next line filters this one.
    qputenv("QT_LOGGING_RULES", "*.info=false;*.debug=false;*.warning=false");
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false\n*.warning=false"));
    Test::TestServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "test server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    bool ok = true;
    for (const qint64 limit : {100000, 400000, 1600000}) {
        if (!server.reset()) {
            std::fprintf(stderr, "test server: reset failed\n");
            return 1;
        }
        const auto up = upload(server, limit, limit * seconds);
        report("upload", limit, up);
        const auto down = download(server, limit, limit * seconds);
        report("download", limit, down);
        ok = ok && up.ok && down.ok;
    }
    return ok ? 0 : 1;
}
