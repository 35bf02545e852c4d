// The idle desktop program beside a program that keeps the same disk busy, measured from a client of the shell
// socket on a thread of its own, as a shell extension in another process would talk to it:
//   bench_registry DIR [SECONDS] [WRITER_MIB]
// 1. the account's Ordivo organizer answers every listing of the spaces (every 30 to 60 s) with its shell
//    registration, as the program does; once its first registration is written and the folder synced, a status
//    query goes every 20 ms for SECONDS seconds, while a loop writes a file of WRITER_MIB MiB in the registry's
//    folder in pieces of 1 MiB and syncs it every 32 MiB: the answers' times, the spaces listings answered and
//    the writes of the registry's files seen in that time;
// 2. beside the same loop, the time of a registration that changes a value, which writes.
// The writes are counted from the folder (each replaces a hive file by a rename), so that a build from before the
// registry counted its own writes can be measured alike.

#include "support/benchargs.h"
#include "support/folderbench.h"
#include "support/socketprobe.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "account/account.h"
#include "graphapi/spacesmanager.h"
#include "folder/folder.h"
#include "ordivo/ordivo.h"
#include "ordivo/ordivoorganizer.h"
#include "ordivo/shellregistration.h"
#include "platform/registry.h"
#include "socketapi/socketapi.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QSocketNotifier>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace HVX;
using namespace std::chrono_literals;
using PlatformLayer::Registry;

namespace {
const QUuid accountUuid(QStringLiteral("{5e2a9c41-0b7d-4e63-9f18-2c4d6a8b0e35}"));
constexpr qint64 mib = 1024 * 1024;

// Writes and syncs a large file until stopped, as another program that keeps the disk busy.
class DiskWriter
{
public:
    DiskWriter(const QString &path, qint64 sizeMiB)
        : _path(QFile::encodeName(path))
        , _sizeMiB(sizeMiB)
    {
    }
    ~DiskWriter() { stop(); }

    bool start()
    {
        const int fd = ::open(_path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd == -1) {
            return false;
        }
        _thread = std::thread([this, fd] {
            std::vector<char> block(mib, 'w');
            qint64 at = 0;
            while (!_stop) {
                if (::pwrite(fd, block.data(), block.size(), at * mib) != static_cast<ssize_t>(block.size())) {
                    break;
                }
                ++_written;
                at = (at + 1) % _sizeMiB;
                if (_written % 32 == 0) {
                    ::fdatasync(fd);
                }
            }
            ::close(fd);
        });
        _clock.start();
        return true;
    }

    void stop()
    {
        _stop = true;
        if (_thread.joinable()) {
            _thread.join();
        }
    }

    double mibPerSecond() const { return _clock.isValid() && _clock.elapsed() > 0 ? _written / (_clock.elapsed() / 1000.0) : 0.0; }

private:
    QByteArray _path;
    qint64 _sizeMiB;
    std::thread _thread;
    std::atomic<bool> _stop = false;
    std::atomic<qint64> _written = 0;
    QElapsedTimer _clock;
};

// Counts the writes of the hive files that the registry's folder sees: each replaces its file by a rename. The
// system merges a notification with the one before it while both are unread and alike, as the renames onto one
// name are; the moves away of the temporary files, each of its own name, keep them apart.
class HiveWriteCounter
{
public:
    bool start(const QString &directory)
    {
        _fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (_fd == -1 || ::inotify_add_watch(_fd, QFile::encodeName(directory).constData(), IN_MOVED_FROM | IN_MOVED_TO) == -1) {
            return false;
        }
        _notifier = std::make_unique<QSocketNotifier>(_fd, QSocketNotifier::Read);
        QObject::connect(_notifier.get(), &QSocketNotifier::activated, [this] { read(); });
        return true;
    }
    ~HiveWriteCounter()
    {
        _notifier.reset();
        if (_fd != -1) {
            ::close(_fd);
        }
    }
    qint64 writes()
    {
        read();
        return _writes;
    }

private:
    void read()
    {
        alignas(inotify_event) std::array<char, 4096> buffer;
        for (;;) {
            const ssize_t length = ::read(_fd, buffer.data(), buffer.size());
            if (length <= 0) {
                return;
            }
            for (ssize_t offset = 0; offset < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer.data() + offset);
                const QByteArray name(event->name, static_cast<qsizetype>(::strnlen(event->name, event->len)));
                if ((event->mask & IN_MOVED_TO) && name.startsWith("HKEY_") && name.endsWith(".ini")) {
                    ++_writes;
                }
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int _fd = -1;
    std::unique_ptr<QSocketNotifier> _notifier;
    qint64 _writes = 0;
};

int spacesListings(Test::TestServer &server, qint64 since)
{
    int count = 0;
    for (const auto &value : server.requestLog(since)) {
        const auto entry = value.toObject();
        if (entry.value(QStringLiteral("method")).toString() == QLatin1String("GET")
            && QUrl(entry.value(QStringLiteral("url")).toString()).path() == Ordivo::spacesPath()) {
            ++count;
        }
    }
    return count;
}

qint64 lastRequest(Test::TestServer &server)
{
    const auto log = server.requestLog();
    return log.isEmpty() ? 0 : log.last().toObject().value(QStringLiteral("seq")).toInteger();
}
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = Bench::workArguments("bench_registry DIR [SECONDS] [WRITER_MIB]");
    if (args.isEmpty()) {
        return 2;
    }
    const QString dir = args.at(0);
    const int seconds = args.value(1, QStringLiteral("600")).toInt();
    const qint64 writerMiB = std::max(1, args.value(2, QStringLiteral("1024")).toInt());

    // The registry on the disk the other program writes to.
    const QString registryDir = dir + QStringLiteral("/registry");
    QDir().mkpath(registryDir);
    Registry::setDirectory(registryDir);
    const QString serverRoot = dir + QStringLiteral("/server");
    QDir().mkpath(serverRoot + QStringLiteral("/alice"));
    if (!Test::writeFile(serverRoot + QStringLiteral("/alice/probe.txt"), "probed")) {
        std::fprintf(stderr, "could not write the server's files below %s\n", qPrintable(serverRoot));
        return 1;
    }
    Bench::FolderBench bench;
    if (!bench.start(serverRoot, accountUuid)) {
        return 1;
    }
    auto &server = *bench.server;
    const QString syncRoot = dir + QStringLiteral("/local/Pelmor Docs");
    QDir().mkpath(syncRoot);
    bench.accountState->account()->setDefaultSyncRoot(syncRoot);
    const QString personal = dir + QStringLiteral("/local/Personal");
    auto *folder = bench.addPersonalFolder(personal);
    if (!folder) {
        return 1;
    }
    new OrdivoOrganizer(bench.accountState.data());
    // The organizer answers listings from now on; the next one would come only with the manager's timer.
    bench.accountState->account()->spacesManager()->refresh();

    // Until the first registration is written and the folder has synced.
    const QString hive = Registry::hiveFilePath(Registry::Hive::CurrentUser);
    QElapsedTimer setUp;
    setUp.start();
    while (!(QFile::exists(hive) && QFile::exists(personal + QStringLiteral("/probe.txt")) && folder->syncState() == SyncResult::Success)) {
        if (setUp.elapsed() > 180000) {
            std::fprintf(stderr, "after three minutes: registration %s, synced file %s, folder state %d\n", QFile::exists(hive) ? "written" : "missing",
                QFile::exists(personal + QStringLiteral("/probe.txt")) ? "there" : "missing", static_cast<int>(folder->syncState()));
            return 1;
        }
        Bench::runEventLoopFor(100ms);
    }
    Bench::runEventLoopFor(2s);
    std::printf("first registration written and the folder synced after %.1f s\n", setUp.elapsed() / 1000.0);

    // 1. Idle beside the disk writer.
    HiveWriteCounter hiveWrites;
    if (!hiveWrites.start(registryDir)) {
        std::fprintf(stderr, "could not watch %s\n", qPrintable(registryDir));
        return 1;
    }
    DiskWriter writer(dir + QStringLiteral("/writer.bin"), writerMiB);
    if (!writer.start()) {
        std::fprintf(stderr, "could not start the disk writer\n");
        return 1;
    }
    const qint64 since = lastRequest(server);
    const QString socketPath = SocketApi::socketPath();
    const QByteArray probePath = (QDir(personal).canonicalPath() + QStringLiteral("/probe.txt")).toUtf8();
    const Bench::Latencies idle = Bench::probeWhile(socketPath, probePath, [seconds] { Bench::runEventLoopFor(std::chrono::seconds(seconds)); });
    const int listings = spacesListings(server, since);
    std::printf("idle for %d s beside a disk writer (%.0f MiB/s written and synced):\n", seconds, writer.mibPerSecond());
    idle.print("  shell socket");
    std::printf("  spaces listings answered (each one shell registration): %d\n", listings);
    std::printf("  registry files written: %lld\n", static_cast<long long>(hiveWrites.writes()));

    // 2. What a registration that changes something costs beside the same writer.
    const qint64 idleWrites = hiveWrites.writes();
    QList<double> changed;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        ShellRegistration().write(
            accountUuid, syncRoot, {{syncRoot + QStringLiteral("/Cartella %1").arg(i), QStringLiteral("space-%1").arg(i)}}, std::nullopt, {syncRoot});
        changed.append(clock.nsecsElapsed() / 1e6);
        Bench::runEventLoopFor(1s);
    }
    writer.stop();
    std::sort(changed.begin(), changed.end());
    std::printf("a registration that changes one value, beside the writer: 5 of them, median %.1f ms, max %.1f ms; %lld file writes seen\n",
        changed.at(2), changed.last(), static_cast<long long>(hiveWrites.writes() - idleWrites));
    QFile::remove(dir + QStringLiteral("/writer.bin"));
    return 0;
}
