// Two measures of the local watching, with the GUI library's folder, folder manager and scheduler against the
// test server:
// - latency from a local edit to the edited file being on the server, over a number of edits one after the
//   other (median and 95th percentile), with the watcher's delivery delay as given;
// - start time and memory of one folder watcher over a tree of many folders.
//
//   bin/bench_watchers [edits] [delay ms] [folders]      (defaults 200, 10000 as in production, and 20000)

#include "support/benchlogging.h"
#include "support/gui/guitestenvironment.h"
#include "support/gui/notificationrecorder.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "folder/folder.h"
#include "folderman/folderman.h"
#include "folderwatcher/folderwatcher.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace HVX;
using namespace std::chrono_literals;

namespace {
const QString personal = QStringLiteral("alice");

// Runs the event loop until the condition holds; false after the time-out.
template <typename Condition>
bool runUntil(Condition condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.hasExpired(timeout.count())) {
            return false;
        }
        // Looks again every 5 ms, without spinning.
        QEventLoop loop;
        QTimer::singleShot(5ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A line of /proc/self/status in kB, such as "VmRSS".
qint64 statusKilobytes(const QByteArray &key)
{
    const QList<QByteArray> lines = Test::readFile(QStringLiteral("/proc/self/status")).split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith(QByteArray(key + ':'))) {
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// The kernel's memory for inotify watches in kB (its slab of watch marks), -1 where it cannot be read.
qint64 watchMarksKilobytes()
{
    const QList<QByteArray> lines = Test::readFile(QStringLiteral("/proc/slabinfo")).split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("inotify_inode_mark ")) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            return fields.size() > 3 ? fields.at(2).toLongLong() * fields.at(3).toLongLong() / 1024 : -1;
        }
    }
    return -1;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(std::min<double>(values.size() - 1, std::max(0.0, p * values.size() - 1 + 0.5)));
    return values.at(index);
}

struct Fixture
{
    Test::GuiTestEnvironment environment;
    Test::TestServer server;
    AccountStatePtr accountState;
    std::unique_ptr<FolderMan> folderMan;
    QTemporaryDir local;
    Folder *folder = nullptr;

    bool start()
    {
        if (!environment.isValid() || !server.isRunning()) {
            std::fprintf(stderr, "no environment or test server: %s\n", qPrintable(server.errorString()));
            return false;
        }
        Test::NotificationRecorder::install();
        accountState = Test::connectedAccountState(server);
        if (!accountState) {
            return false;
        }
        folderMan = FolderMan::createInstance();
        folder = folderMan->addFolder(accountState, Test::personalFolderDefinition(accountState, server, local.path(), personal));
        if (!folder || !Test::waitUntilReady(folder)) {
            return false;
        }
        folderMan->setSyncEnabled(true);
        return Test::waitForRun(folder) == SyncResult::Success;
    }
};

bool measureLatency(Fixture &fixture, int edits)
{
    const QString local = QDir(fixture.local.path()).filePath(QStringLiteral("edited.txt"));
    const QString remote = fixture.server.spacePath(personal) + QStringLiteral("/edited.txt");
    std::vector<double> seconds;
    for (int i = 0; i < edits; ++i) {
        const QByteArray content = "edit " + QByteArray::number(i);
        QElapsedTimer timer;
        timer.start();
        if (!Test::writeFile(local, content)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(local));
            return false;
        }
        if (!runUntil([&] { return Test::readFile(remote) == content; }, 300s)) {
            std::fprintf(stderr, "edit %d did not reach the server\n", i);
            return false;
        }
        seconds.push_back(timer.nsecsElapsed() / 1e9);
        std::fprintf(stderr, "edit %d: %.3f s\n", i, seconds.back());
    }
    std::printf("latency over %d edits (delivery delay %lld ms): median %.3f s, 95th percentile %.3f s, min %.3f s, max %.3f s\n", edits,
        static_cast<long long>(FolderWatcher::NotificationDelay.count()), percentile(seconds, 0.5), percentile(seconds, 0.95),
        *std::min_element(seconds.begin(), seconds.end()), *std::max_element(seconds.begin(), seconds.end()));
    return true;
}

bool measureWatching(Fixture &fixture, int folders)
{
    QTemporaryDir tree;
    // A hundred folders at the top, the rest spread evenly below them.
    const int top = std::min(folders, 100);
    int made = 0;
    for (int i = 0; i < top && made < folders; ++i, ++made) {
        const QString parent = tree.filePath(QStringLiteral("top%1").arg(i));
        QDir().mkdir(parent);
        const int below = (folders - top) / top + (i < (folders - top) % top ? 1 : 0);
        for (int j = 0; j < below; ++j, ++made) {
            QDir().mkdir(parent + QStringLiteral("/folder%1").arg(j));
        }
    }
    const int limit = Test::readFile(QStringLiteral("/proc/sys/fs/inotify/max_user_watches")).trimmed().toInt();
    std::printf("tree of %d folders below the root; the system allows %d watches per user\n", made, limit);

    const qint64 rssBefore = statusKilobytes("VmRSS");
    const qint64 marksBefore = watchMarksKilobytes();
    QElapsedTimer timer;
    timer.start();
    FolderWatcher watcher(fixture.folder);
    watcher.init(tree.path());
    if (!runUntil([&] { return watcher.testLinuxWatchCount() == made + 1; }, 120s)) {
        std::fprintf(stderr, "the watcher watches %d folders\n", watcher.testLinuxWatchCount());
        return false;
    }
    const double startSeconds = timer.nsecsElapsed() / 1e9;
    const qint64 rssAfter = statusKilobytes("VmRSS");
    const qint64 marksAfter = watchMarksKilobytes();
    std::printf("watching %d folders: started in %.3f s; resident memory +%lld kB (%.0f bytes a folder)", made + 1, startSeconds,
        static_cast<long long>(rssAfter - rssBefore), (rssAfter - rssBefore) * 1024.0 / (made + 1));
    if (marksBefore >= 0 && marksAfter >= 0) {
        std::printf("; kernel watch marks +%lld kB", static_cast<long long>(marksAfter - marksBefore));
    }
    std::printf("\n");
    return true;
}
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bench::quietLogsUnlessAsked();
    const QStringList args = app.arguments();
    const int edits = args.size() > 1 ? args.at(1).toInt() : 200;
    const int delayMs = args.size() > 2 ? args.at(2).toInt() : 10000;
    const int folders = args.size() > 3 ? args.at(3).toInt() : 20000;
    FolderWatcher::NotificationDelay = std::chrono::milliseconds(delayMs);

    Fixture fixture;
    if (!fixture.start()) {
        std::fprintf(stderr, "the folder did not get ready\n");
        return 1;
    }
    if (!measureWatching(fixture, folders)) {
        return 1;
    }
    if (edits > 0 && !measureLatency(fixture, edits)) {
        return 1;
    }
    return 0;
}
