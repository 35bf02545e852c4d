// The cost of telling changed files from unchanged ones when size and time do not tell: a run with nothing to
// do over many synced files, and a restore of the synced files from a copy (cp -a: new inodes and change times,
// the content as synced). Prints for each the time to the end of discovery, the time of the run, the files
// read (seen by inotify, so the figure does not rest on the client's own count) and the requests by method;
// for the restore also the files read by the run after it.
// `bench_changetime [noop-files] [restore-files]` (default 20000 5000), inside scripts/with-session.

#include "account/account.h"
#include "common/journal/syncjournaldb.h"
#include "networktestsupport/timedsync.h"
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

#include <cstdio>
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

bool measure(Test::TestServer &server, const AccountPtr &account, int files, bool restore)
{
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
    if (restore) {
        Test::TimedSync::run(engine);
        readAfter = reads.take();
    }
    std::printf("%-8s %6d  %9lld  %7.2f  %10d  %10s  %s%s\n", restore ? "restore" : "no-op", files, run.discoveryMs, double(run.runMs) / 1000.0, read,
        restore ? qPrintable(QString::number(readAfter)) : "-", qPrintable(byMethod.join(QStringLiteral(", "))), run.success ? "" : "  (failed)");
    std::fflush(stdout);
    return run.success;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const int noop = arguments.value(0, QStringLiteral("20000")).toInt();
    const int restore = arguments.value(1, QStringLiteral("5000")).toInt();
    if (noop <= 0 || restore <= 0) {
        std::fprintf(stderr, "usage: bench_changetime [noop-files] [restore-files]\n");
        return 1;
    }
    Test::TestServer server;
    const AccountPtr account = Test::benchAccount(server);
    if (!account) {
        return 1;
    }

    std::printf("case      files  discovery    run s  files read  read after  requests\n");
    std::printf("                        ms\n");
    bool ok = measure(server, account, noop, false);
    ok = measure(server, account, restore, true) && ok;
    return ok ? 0 : 2;
}
