// The cost of telling changed files from unchanged ones when size and time do not tell: a run with nothing to
// do over many synced files, a restore of the synced files from a copy (cp -a: new inodes and change times, the
// content as synced), and a chmod of every synced file (new change times). Prints for each the time to the end of
// discovery, the time of the run, the files read (seen by inotify, so the figure does not rest on the client's
// own count) and the requests by method; for the restore and the chmod also the files read by the run after.
// Then the cost of a file system that keeps change times in whole seconds (the platform layer's injected fault)
// beside a finer one: the files read by the run after a download and by the run after that, each a second after
// the one before it.
// `bench_changetime [noop-files] [restore-files] [download-files] [chmod-files]` (default 20000 5000 5000 20000),
// inside scripts/with-session.

#include "account/account.h"
#include "common/journal/syncjournaldb.h"
#include "networktestsupport/timedsync.h"
#include "platform/faults.h"
#include "support/testserver.h"
#include "syncengine/syncengine.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <cstdio>
#include <ctime>
#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

using namespace HVX;

namespace {
constexpr int filesPerFolder = 32;

QString fileName(int i)
{
    return QStringLiteral("d%1/e/f%2.txt").arg(i / filesPerFolder, 4, 10, QLatin1Char('0')).arg(i % filesPerFolder, 2, 10, QLatin1Char('0'));
}

// The files read below a folder, as inotify reports them; the journal's own files are left out.
class ReadWatch
{
public:
    explicit ReadWatch(const QString &root)
        : _fd(inotify_init1(IN_NONBLOCK))
    {
        watch(root);
        for (QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();) {
            watch(it.next());
        }
    }
    ~ReadWatch() { ::close(_fd); }

    // The files read since the last call; -1 when events were lost.
    int take()
    {
        QSet<QString> read;
        bool lost = false;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t size = ::read(_fd, buffer, sizeof(buffer));
            if (size <= 0) {
                break;
            }
            for (ssize_t at = 0; at < size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->mask & IN_Q_OVERFLOW) {
                    lost = true;
                } else if (!(event->mask & IN_ISDIR) && event->len > 0) {
                    const QString name = QString::fromUtf8(event->name);
                    if (!name.startsWith(QLatin1String(".sync_"))) {
                        read.insert(_folders.value(event->wd) + QLatin1Char('/') + name);
                    }
                }
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return lost ? -1 : int(read.size());
    }

private:
    void watch(const QString &folder)
    {
        const int wd = inotify_add_watch(_fd, QFile::encodeName(folder).constData(), IN_ACCESS);
        if (wd >= 0) {
            _folders.insert(wd, folder);
        }
    }

    int _fd;
    QHash<int, QString> _folders;
};

enum class Change {
    None,
    // cp -a of the synced files over themselves: new inodes and change times, the content as synced.
    Restore,
    // chmod of every file: new change times, the rest as synced.
    Modes,
};

bool measure(Test::TestServer &server, const AccountPtr &account, int files, Change change)
{
    const bool restore = change == Change::Restore;
    QMap<QString, QByteArray> content;
    for (int i = 0; i < files; ++i) {
        content.insert(fileName(i), "version " + QByteArray::number(i));
    }
    const auto folder = Test::EngineFolder::syncedWith(server, account, content);
    if (!folder) {
        return false;
    }
    QTemporaryDir &local = folder->local;
    SyncEngine &engine = folder->engine;
    // The folders' new ETags settle.
    for (int i = 0; i < 3 && engine.isAnotherSyncNeeded(); ++i) {
        Test::TimedSync::run(engine);
    }
    Test::TimedSync::run(engine);

    QTemporaryDir backup;
    if (restore) {
        if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), local.path() + QStringLiteral("/."), backup.path()}) != 0) {
            return false;
        }
        for (int i = 0; i < files; ++i) {
            if (!QFile::remove(local.filePath(fileName(i)))) {
                return false;
            }
        }
        // cp -a of the folders over themselves: every file anew, with its times.
        for (QDirIterator it(backup.path(), QDir::Dirs | QDir::NoDotAndDotDot); it.hasNext();) {
            const QString folder = it.next();
            if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), folder, local.path()}) != 0) {
                return false;
            }
        }
    } else if (change == Change::Modes) {
        for (int i = 0; i < files; ++i) {
            if (!QFile::setPermissions(local.filePath(fileName(i)), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup)) {
                return false;
            }
        }
    }

    ReadWatch reads(local.path());
    Test::RequestsByMethod requests(server);
    const Test::TimedSync run = Test::TimedSync::run(engine);
    const int read = reads.take();
    QStringList byMethod;
    const auto counts = requests.count();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        byMethod << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    }
    int readAfter = 0;
    if (change != Change::None) {
        Test::TimedSync::run(engine);
        readAfter = reads.take();
    }
    const char *name = change == Change::Restore ? "restore" : change == Change::Modes ? "chmod" : "no-op";
    std::printf("%-8s %6d  %9lld  %7.2f  %10d  %10s  %s%s\n", name, files, run.discoveryMs, double(run.runMs) / 1000.0, read,
        change != Change::None ? qPrintable(QString::number(readAfter)) : "-", qPrintable(byMethod.join(QStringLiteral(", "))), run.success ? "" : "  (failed)");
    std::fflush(stdout);
    return run.success;
}

// Into the next second: a run that follows a moment later, not in the second of the changes before it.
void waitForNextSecond()
{
    struct timespec start = {};
    clock_gettime(CLOCK_REALTIME_COARSE, &start);
    for (struct timespec now = start; now.tv_sec == start.tv_sec; clock_gettime(CLOCK_REALTIME_COARSE, &now)) {
        QThread::msleep(5);
    }
}

// The files read by the two runs after a download of the files, with change times in whole seconds or finer.
bool measureAfterDownload(Test::TestServer &server, const AccountPtr &account, int files, bool wholeSeconds)
{
    if (wholeSeconds) {
        PlatformLayer::Faults::inject(PlatformLayer::Faults::Point::WholeSecondChangeTimes, 1, 0, -1);
    }
    QMap<QString, QByteArray> content;
    for (int i = 0; i < files; ++i) {
        content.insert(fileName(i), "version " + QByteArray::number(i));
    }
    const auto folder = Test::EngineFolder::syncedWith(server, account, content);
    if (!folder) {
        PlatformLayer::Faults::clear();
        return false;
    }
    ReadWatch reads(folder->local.path());
    waitForNextSecond();
    Test::RequestsByMethod requests(server);
    const Test::TimedSync run = Test::TimedSync::run(folder->engine);
    const int read = reads.take();
    QStringList byMethod;
    const auto counts = requests.count();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        byMethod << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    }
    waitForNextSecond();
    const bool afterOk = Test::TimedSync::run(folder->engine).success;
    const int readAfter = reads.take();
    PlatformLayer::Faults::clear();
    std::printf("%-8s %6d  %9lld  %7.2f  %10d  %10d  %s%s\n", wholeSeconds ? "dl 1s" : "dl fine", files, run.discoveryMs, double(run.runMs) / 1000.0,
        read, readAfter, qPrintable(byMethod.join(QStringLiteral(", "))), run.success && afterOk ? "" : "  (failed)");
    std::fflush(stdout);
    return run.success && afterOk;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const int noop = arguments.value(0, QStringLiteral("20000")).toInt();
    const int restore = arguments.value(1, QStringLiteral("5000")).toInt();
    const int download = arguments.value(2, QStringLiteral("5000")).toInt();
    const int modes = arguments.value(3, QStringLiteral("20000")).toInt();
    if (noop <= 0 || restore <= 0 || download <= 0 || modes <= 0) {
        std::fprintf(stderr, "usage: bench_changetime [noop-files] [restore-files] [download-files] [chmod-files]\n");
        return 1;
    }
    Test::TestServer server;
    const AccountPtr account = Test::benchAccount(server);
    if (!account) {
        return 1;
    }

    std::printf("case      files  discovery    run s  files read  read after  requests\n");
    std::printf("                        ms\n");
    bool ok = measure(server, account, noop, Change::None);
    ok = measure(server, account, restore, Change::Restore) && ok;
    ok = measure(server, account, modes, Change::Modes) && ok;
    // For the download cases: the files read by the run after the download, and by the run after that.
    ok = measureAfterDownload(server, account, download, true) && ok;
    ok = measureAfterDownload(server, account, download, false) && ok;
    return ok ? 0 : 2;
}
