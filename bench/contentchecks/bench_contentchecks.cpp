// What the content checks of the desktop program's folder cost, measured as its user meets them:
//   bench_contentchecks DIR [BIGFILES] [MIB] [SMALLFILES]
// 1. BIGFILES files of MIB MiB each (default 2 of 1024) are synced (not timed) and chmod-ed: the longest answer of
//    the shell socket while the folder takes the watcher's notification and runs; the files its checks read;
// 2. the same files chmod-ed while the folder manager is down: the longest answer while its first run after the
//    start checks them;
// 3. SMALLFILES files (default 400) two and three levels down, synced, then one chmod -R: the files read until the
//    folder is idle again, and by one more run;
// 4. the opens of a new file of 1 KiB and of one of 64 MiB that a run uploads, as inotify sees them (IN_OPEN).
// The checks run in the folder's own code paths; nothing here depends on how they are made.

#include "support/benchargs.h"
#include "support/folderbench.h"
#include "support/gui/syncfolderfixture.h"
#include "support/socketprobe.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "filesystem/recordedstate.h"
#include "folder/folder.h"
#include "folderman/folderman.h"
#include "folderwatcher/folderwatcher.h"
#include "scheduling/syncscheduler.h"
#include "socketapi/socketapi.h"
#include "syncengine/syncengine.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUuid>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstring>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace HVX;
using namespace std::chrono_literals;

namespace {
const QUuid accountUuid(QStringLiteral("{0d6f2a41-9b3e-4c75-8e12-7a4b5c6d8e90}"));

QString smallName(int i)
{
    // Two and three levels down.
    return i % 2 ? QStringLiteral("small/a%1/f%2.txt").arg(i % 20).arg(i) : QStringLiteral("small/a%1/b/f%2.txt").arg(i % 20).arg(i);
}

bool writeBig(const QString &path, int mib)
{
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    for (int i = 0; i < mib; ++i) {
        std::memcpy(block.data(), &i, sizeof(i));
        if (file.write(block) != block.size()) {
            return false;
        }
    }
    return true;
}

bool changeModes(const QString &root, mode_t mode)
{
    bool ok = true;
    for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        ok = ::chmod(QFile::encodeName(it.next()).constData(), mode) == 0 && ok;
    }
    return ok;
}

SyncResult::Status runOnce(FolderMan &folderMan, Folder *folder)
{
    QSignalSpy finished(folder, &Folder::syncFinished);
    folderMan.scheduler()->enqueueFolder(folder, SyncScheduler::Priority::High);
    if (!finished.wait(3600 * 1000)) {
        return SyncResult::Undefined;
    }
    return finished.first().first().value<SyncResult>().status();
}

// Lets the folder take the watcher's notifications and the run they start, until it was idle for a while.
void settle(Folder *folder)
{
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 3000) {
        Bench::runEventLoopFor(100ms);
        if (folder->isSyncRunning()) {
            idle.restart();
        }
    }
}

// The opens of files in a folder (inotify's IN_OPEN), by name.
class OpenWatch
{
public:
    explicit OpenWatch(const QString &folder)
        : _fd(inotify_init1(IN_NONBLOCK))
    {
        // Its other events keep two opens in a row from being merged into one, as inotify does with equal events.
        inotify_add_watch(_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE);
    }
    ~OpenWatch() { ::close(_fd); }
    // The opens of the two files since the last call.
    std::pair<int, int> opensOf(const std::pair<QString, QString> &names)
    {
        std::pair<int, int> count;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t size = ::read(_fd, buffer, sizeof(buffer));
            if (size <= 0) {
                return count;
            }
            for (ssize_t at = 0; at < size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if ((event->mask & IN_OPEN) && event->len > 0) {
                    const QString name = QString::fromUtf8(event->name);
                    count.first += name == names.first ? 1 : 0;
                    count.second += name == names.second ? 1 : 0;
                }
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
    }

private:
    int _fd;
};
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = Bench::workArguments("bench_contentchecks DIR [BIGFILES] [MIB] [SMALLFILES]");
    if (args.isEmpty()) {
        return 2;
    }
    const QString dir = args.at(0);
    const int bigFiles = args.value(1, QStringLiteral("2")).toInt();
    const int mib = args.value(2, QStringLiteral("1024")).toInt();
    const int smallFiles = args.value(3, QStringLiteral("400")).toInt();

    const QString serverRoot = dir + QStringLiteral("/server");
    for (int i = 0; i < bigFiles; ++i) {
        if (!writeBig(serverRoot + QStringLiteral("/alice/big/b%1.bin").arg(i), mib)) {
            std::fprintf(stderr, "could not write the server's files below %s\n", qPrintable(serverRoot));
            return 1;
        }
    }
    for (int i = 0; i < smallFiles; ++i) {
        const QString path = serverRoot + QStringLiteral("/alice/") + smallName(i);
        if (!QDir().mkpath(QFileInfo(path).path()) || !Test::writeFile(path, QByteArray::number(i).repeated(20))) {
            return 1;
        }
    }
    Bench::FolderBench bench;
    if (!bench.start(serverRoot, accountUuid)) {
        return 1;
    }
    FolderWatcher::NotificationDelay = 500ms;
    auto &server = *bench.server;
    auto &folderMan = bench.folderMan;
    const QString localRoot = dir + QStringLiteral("/local/alice");
    auto *folder = bench.addPersonalFolder(localRoot);
    if (!folder) {
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    const auto first = runOnce(*folderMan, folder);
    std::printf("synced %d files of %d MiB and %d small files in %.1f s (%s)\n", bigFiles, mib, smallFiles, timer.elapsed() / 1000.0,
        first == SyncResult::Success ? "success" : "not successful");
    settle(folder);
    const QString socketPath = SocketApi::socketPath();
    const QByteArray probePath = (QDir(localRoot).canonicalPath() + QStringLiteral("/") + smallName(0)).toUtf8();
    const QString bigFolder = localRoot + QStringLiteral("/big");

    // 1. A chmod of the big files while the program runs.
    qint64 reads = RecordedState::contentReads();
    auto latencies = Bench::probeWhile(socketPath, probePath, [&] {
        changeModes(bigFolder, 0640);
        settle(folder);
        runOnce(*folderMan, folder);
    });
    std::printf("chmod of %d x %d MiB, the watcher's notification, its run and one more run: %lld files read\n", bigFiles, mib,
        static_cast<long long>(RecordedState::contentReads() - reads));
    latencies.print("  shell socket");

    // 2. A chmod while the folder manager is down, then its first run after the start.
    folderMan.reset();
    changeModes(bigFolder, 0600);
    reads = RecordedState::contentReads();
    latencies = Bench::probeWhile(socketPath, probePath, [&] {
        // As the program starts: the folders from the configuration, their first run at once.
        bench.startFolderManager();
        if (folderMan->loadFolders() != 1 || !Test::waitUntilReady(folderMan->folders().first())) {
            std::fprintf(stderr, "the folder could not be loaded again\n");
            std::exit(1);
        }
        folder = folderMan->folders().first();
        runOnce(*folderMan, folder);
        settle(folder);
    });
    std::printf("first run after a start over %d x %d MiB chmod-ed meanwhile: %lld files read\n", bigFiles, mib,
        static_cast<long long>(RecordedState::contentReads() - reads));
    latencies.print("  shell socket");

    // 3. One chmod -R of the small files.
    reads = RecordedState::contentReads();
    changeModes(localRoot + QStringLiteral("/small"), 0640);
    settle(folder);
    const qint64 byNotifications = RecordedState::contentReads() - reads;
    runOnce(*folderMan, folder);
    std::printf("chmod -R of %d files: %lld files read until idle, %lld by one more run\n", smallFiles, static_cast<long long>(byNotifications),
        static_cast<long long>(RecordedState::contentReads() - reads - byNotifications));

    // 4. The opens of one upload, of a small file and of one that takes several requests where the server takes
    // pieces.
    OpenWatch opens(bigFolder);
    if (!writeBig(bigFolder + QStringLiteral("/new.bin"), 64) || !Test::writeFile(bigFolder + QStringLiteral("/new.txt"), QByteArray(1024, 'x'))) {
        return 1;
    }
    opens.opensOf({});
    // The watcher's notification starts the run.
    settle(folder);
    const auto opened = opens.opensOf({QStringLiteral("new.txt"), QStringLiteral("new.bin")});
    for (const auto &[name, count] : {std::pair{QStringLiteral("new.txt"), opened.first}, std::pair{QStringLiteral("new.bin"), opened.second}}) {
        const bool uploaded = !server.metadata(QStringLiteral("alice"), QStringLiteral("big/") + name).isEmpty();
        std::printf("upload of %s (%s): opened %d times\n", qPrintable(name), uploaded ? "uploaded" : "not uploaded", count);
    }
    return 0;
}
