// The shell-integration server under load, measured from a client on a thread of its own, as a shell extension
// in another process would talk to it:
//   bench_socketapi DIR FILES SYNCFILES
// 1. a folder of FILES files is synced (not timed); all its paths are asked for over one connection, written at
//    once, and the answers counted until the last: queries per second; then the same one request at a time;
// 2. round trips of one status query every 20 ms while the folder is idle, and while it syncs SYNCFILES new files.

#include "support/benchargs.h"
#include "support/folderbench.h"
#include "support/gui/syncfolderfixture.h"
#include "support/socketprobe.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "folder/folder.h"
#include "folderman/folderman.h"
#include "scheduling/syncscheduler.h"
#include "socketapi/socketapi.h"
#include "syncengine/syncengine.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QScopeGuard>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

using namespace HVX;
using namespace std::chrono_literals;

namespace {
const QUuid accountUuid(QStringLiteral("{3c9e1b52-7d4a-4f08-a6e3-5b2d9c0f1e47}"));

// Puts 100 files in each folder, but numbers the files across all folders: prefix "d" and i = 1234
// give d012/f01234.txt. The server's files, the requests and the probed path are all built from
// it, so they agree.
QString relativeName(const QString &prefix, int i)
{
    return QStringLiteral("%1%2/f%3.txt").arg(prefix).arg(i / 100, 3, 10, QLatin1Char('0')).arg(i, 5, 10, QLatin1Char('0'));
}

bool makeFiles(const QString &root, const QString &prefix, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString path = root + QLatin1Char('/') + relativeName(prefix, i);
        // A folder is made only at the first index of each hundred, so the loop has to run upwards
        // from 0 for the 99 files that follow to find theirs.
        if (i % 100 == 0 && !QDir().mkpath(QFileInfo(path).path())) {
            return false;
        }
        if (!Test::writeFile(path, QByteArray::number(i).repeated(10))) {
            return false;
        }
    }
    return true;
}

// Queues one sync and waits in the event loop until the folder reports its end. Undefined stands
// for a wait that ran out after timeoutMs, and callers print it as not successful.
SyncResult::Status runOnce(FolderMan &folderMan, Folder *folder, int timeoutMs)
{
    // The spy is connected before the folder is queued, so that an early end of the sync cannot be
    // missed.
    QSignalSpy finished(folder, &Folder::syncFinished);
    folderMan.scheduler()->enqueueFolder(folder, SyncScheduler::Priority::High);
    if (!finished.wait(timeoutMs)) {
        return SyncResult::Undefined;
    }
    return finished.first().first().value<SyncResult>().status();
}
}

int main(int argc, char **argv)
{
    // Must be set before the QApplication is constructed, which picks its platform plugin then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = Bench::workArguments("bench_socketapi DIR [FILES] [SYNCFILES]");
    if (args.isEmpty()) {
        return 2;
    }
    const QString dir = args.at(0);
    const int files = args.value(1, QStringLiteral("10000")).toInt();
    const int syncFiles = args.value(2, QStringLiteral("5000")).toInt();

    const QString serverRoot = dir + QStringLiteral("/server");
    if (!makeFiles(serverRoot + QStringLiteral("/alice"), QStringLiteral("d"), files)) {
        std::fprintf(stderr, "could not write the server's files below %s\n", qPrintable(serverRoot));
        return 1;
    }
    Bench::FolderBench bench;
    if (!bench.start(serverRoot, accountUuid)) {
        return 1;
    }
    auto &server = *bench.server;
    auto &folderMan = bench.folderMan;
    const QString localRoot = dir + QStringLiteral("/local/alice");
    auto *folder = bench.addPersonalFolder(localRoot);
    if (!folder) {
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    const auto first = runOnce(*folderMan, folder, 3600 * 1000);
    std::printf("synced %d files in %.1f s (%s)\n", files, timer.elapsed() / 1000.0, first == SyncResult::Success ? "success" : "not successful");
    const QString socketPath = SocketApi::socketPath();
    // Taken after the sync, because canonicalPath() is empty for a folder that does not exist.
    const QString canonicalRoot = QDir(localRoot).canonicalPath();

    // 1. Throughput over one connection.
    QByteArray requests;
    // The newline that ends each request also serves below to cut this buffer into single
    // requests.
    for (int i = 0; i < files; ++i) {
        requests += "RETRIEVE_FILE_STATUS:" + (canonicalRoot + QLatin1Char('/') + relativeName(QStringLiteral("d"), i)).toUtf8() + '\n';
    }
    for (const bool pipelined : {true, false}) {
        // The client thread writes these two plain variables and this thread reads them only after
        // join(). The flag is atomic because it is polled while the client still runs.
        qint64 answered = 0;
        qint64 elapsedNs = 0;
        std::atomic<bool> done = false;
        std::thread client([&] {
            // Raises the flag on every way out, the failed connection included; otherwise the
            // event loop below would run for its full hour.
            const auto finish = qScopeGuard([&done] { done = true; });
            Bench::ProbeClient probeClient;
            if (!probeClient.connect(socketPath)) {
                return;
            }
            QElapsedTimer clock;
            clock.start();
            if (pipelined) {
                probeClient.write(requests);
                while (answered < files) {
                    const QByteArray line = probeClient.readLine();
                    // An empty line gives up the loop, so the count printed can stay below the
                    // number of files.
                    if (line.isEmpty()) {
                        break;
                    }
                    // Lines with another beginning are read and skipped without being counted.
                    answered += line.startsWith("STATUS:OK:") ? 1 : 0;
                }
            } else {
                qsizetype from = 0;
                for (int i = 0; i < files; ++i) {
                    // The range includes the newline. From "RETRIEVE_FILE_STATUS:/a/b\n" the 21
                    // characters of the command and the final newline are dropped, which leaves
                    // /a/b as the path to wait for.
                    const qsizetype to = requests.indexOf('\n', from) + 1;
                    const QByteArray request = requests.mid(from, to - from);
                    from = to;
                    probeClient.write(request);
                    if (!probeClient.waitForAnswer(request.mid(qstrlen("RETRIEVE_FILE_STATUS:")).chopped(1))) {
                        break;
                    }
                    ++answered;
                }
            }
            // Leaves out the time to connect. After a failed connection it stays 0, and the rate
            // is then printed as 0 instead of dividing by zero.
            elapsedNs = clock.nsecsElapsed();
        });
        // The server answers from this thread's event loop.
        if (!Bench::runEventLoopUntil(done, 1h)) {
            std::fprintf(stderr, "the client did not finish\n");
        }
        client.join();
        std::printf("%s: %lld of %d status queries answered in %.3f s: %.0f queries per second\n",
            pipelined ? "pipelined on one connection" : "one at a time on one connection", static_cast<long long>(answered), files,
            elapsedNs / 1e9, elapsedNs > 0 ? answered / (elapsedNs / 1e9) : 0.0);
    }

    // 2. Latency of a status query, idle and during a sync.
    const QByteArray probePath = (canonicalRoot + QLatin1Char('/') + relativeName(QStringLiteral("d"), 0)).toUtf8();
    const auto measure = [&](const std::function<void()> &whileProbing) { return Bench::probeWhile(socketPath, probePath, whileProbing); };
    const Bench::Latencies idle = measure([] { Bench::runEventLoopFor(5s); });
    idle.print("idle");

    // The prefix "new" gives folders apart from the "d" ones, so the files already synced stay as
    // they are.
    if (!makeFiles(serverRoot + QStringLiteral("/alice"), QStringLiteral("new"), syncFiles)) {
        std::fprintf(stderr, "could not write the new files\n");
        return 1;
    }
    // The new files were written straight to the disk below the server's root, not through
    // requests to it, so the rescan is asked for before the sync starts.
    server.control("POST", QStringLiteral("rescan"));
    SyncResult::Status status = SyncResult::Undefined;
    qint64 syncMs = 0;
    // The sync is itself the work done while probing: runOnce waits in this thread's event loop,
    // which also lets the status queries be answered meanwhile. Its results leave the lambda
    // through the captured variables.
    const Bench::Latencies syncing = measure([&] {
        QElapsedTimer clock;
        clock.start();
        status = runOnce(*folderMan, folder, 3600 * 1000);
        syncMs = clock.elapsed();
    });
    std::printf("sync of %d new files: %.1f s (%s)\n", syncFiles, syncMs / 1000.0, status == SyncResult::Success ? "success" : "not successful");
    syncing.print("during the sync");
    // Each figure is the difference of two quantiles, not a quantile of differences: medians of
    // 0.40 ms idle and 1.10 ms syncing print +0.70, and a faster sync phase would print a minus
    // sign.
    std::printf("added latency during the sync: median %+.2f ms, 95th percentile %+.2f ms\n", syncing.quantile(0.5) - idle.quantile(0.5),
        syncing.quantile(0.95) - idle.quantile(0.95));
    return 0;
}
