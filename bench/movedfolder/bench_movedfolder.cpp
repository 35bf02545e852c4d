// A folder of many files in folders of 32 renamed while the client was not running: its files untouched, all
// edited in place, or all replaced by new files at their names (new inode numbers, as an editor's save by
// rename); meanwhile another device added a file beside it. Syncs the files down with
// the sync engine, renames the folder, and prints for the run that follows the time to the end of discovery,
// the time of the run, the passes it took (the console client runs again while the engine asks for it) and
// the requests by method.
// `bench_movedfolder [files...] [untouched|edited|replaced...]` (default 5000 20000, all three), inside
// scripts/with-session.

#include "account/account.h"
#include "common/journal/syncjournaldb.h"
#include "networktestsupport/timedsync.h"
#include "support/testserver.h"
#include "syncengine/syncengine.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace HVX;

namespace {
const QString personal = QStringLiteral("alice");
constexpr int filesPerFolder = 32;

QString fileName(int i)
{
    return QStringLiteral("d%1/f%2.txt").arg(i / filesPerFolder, 4, 10, QLatin1Char('0')).arg(i % filesPerFolder, 2, 10, QLatin1Char('0'));
}

bool write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// One case: false when it could not be set up or its run failed.
bool measure(Test::TestServer &server, const AccountPtr &account, int files, const QString &how)
{
    QMap<QString, QByteArray> content{{QStringLiteral("kept.txt"), "kept"}};
    for (int i = 0; i < files; ++i) {
        content.insert(QStringLiteral("P/M/") + fileName(i), "x");
    }
    const auto folder = Test::EngineFolder::syncedWith(server, account, content);
    if (!folder) {
        return false;
    }
    QTemporaryDir &local = folder->local;
    SyncEngine &engine = folder->engine;

    if (!QDir(local.path()).rename(QStringLiteral("P/M"), QStringLiteral("P/N"))
        || server.putRemoteFile(personal, QStringLiteral("P/beside.txt"), "another device's").isEmpty()) {
        return false;
    }
    for (int i = 0; i < files && how != QLatin1String("untouched"); ++i) {
        const QString path = local.filePath(QStringLiteral("P/N/") + fileName(i));
        const QByteArray edited = "edited " + QByteArray::number(i);
        const bool done = how == QLatin1String("edited")
            ? write(path, edited)
            : write(path + QStringLiteral(".new"), edited) && QFile::remove(path) && QFile::rename(path + QStringLiteral(".new"), path);
        if (!done) {
            return false;
        }
    }
    Test::RequestsByMethod requests(server);
    const Test::TimedSync first = Test::TimedSync::run(engine);
    qint64 runMs = first.runMs;
    int passes = 1;
    bool success = first.success;
    while (success && engine.isAnotherSyncNeeded() && passes < 5) {
        const Test::TimedSync again = Test::TimedSync::run(engine);
        success = again.success;
        runMs += again.runMs;
        ++passes;
    }

    const QMap<QString, int> byMethod = requests.count();
    if (byMethod.isEmpty()) {
        std::fprintf(stderr, "the server's request log cannot be read\n");
        return false;
    }
    int total = 0;
    for (const int count : byMethod) {
        total += count;
    }
    const int uploads = byMethod.value(QStringLiteral("PUT")) + byMethod.value(QStringLiteral("POST"));
    std::printf("%6d  %-9s  %9lld  %7.2f  %6d  %8d  %4d  %5d  %6d  %8d  %7d%s\n", files, qPrintable(how), first.discoveryMs, double(runMs) / 1000.0,
        passes, total, byMethod.value(QStringLiteral("MOVE")), byMethod.value(QStringLiteral("MKCOL")), byMethod.value(QStringLiteral("DELETE")),
        byMethod.value(QStringLiteral("PROPFIND")), uploads, success ? "" : "  (failed)");
    std::fflush(stdout);
    return success;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    QStringList cases;
    for (const QString &argument : app.arguments().mid(1)) {
        bool number = false;
        const int files = argument.toInt(&number);
        if (number && files > 0) {
            sizes << files;
        } else if (argument == QLatin1String("untouched") || argument == QLatin1String("edited") || argument == QLatin1String("replaced")) {
            cases << argument;
        } else {
            std::fprintf(stderr, "usage: bench_movedfolder [files...] [untouched|edited|replaced...]\n");
            return 1;
        }
    }
    if (sizes.isEmpty()) {
        sizes = {5000, 20000};
    }
    if (cases.isEmpty()) {
        cases = {QStringLiteral("untouched"), QStringLiteral("edited"), QStringLiteral("replaced")};
    }
    Test::TestServer server;
    const AccountPtr account = Test::benchAccount(server);
    if (!account) {
        return 1;
    }

    std::printf(" files  case       discovery    run s  passes  requests  MOVE  MKCOL  DELETE  PROPFIND  uploads\n");
    std::printf("                          ms\n");
    bool ok = true;
    for (const int files : std::as_const(sizes)) {
        for (const QString &how : std::as_const(cases)) {
            ok = measure(server, account, files, how) && ok;
        }
    }
    return ok ? 0 : 2;
}
