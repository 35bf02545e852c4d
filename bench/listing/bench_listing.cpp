// The cost of the local listing: no-op runs over many synced files in many folders, where discovery does nothing
// but list each folder (the server answers with the root's unchanged ETag). Prints the time to the end of
// discovery and of the run for each run, and their medians.
// `bench_listing [files] [folders] [runs]` (default 20000 2000 9), inside scripts/with-session.

#include "account/account.h"
#include "networktestsupport/timedsync.h"
#include "support/testserver.h"
#include "syncengine/syncengine.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace HVX;

namespace {
// Half of the folders hold the files, each in a folder of its own below it: two folders per group.
QString fileName(int i, int groups, int files)
{
    const int perGroup = std::max(1, files / groups);
    return QStringLiteral("d%1/e/f%2.txt").arg(i / perGroup, 4, 10, QLatin1Char('0')).arg(i % perGroup, 3, 10, QLatin1Char('0'));
}

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const int files = arguments.value(0, QStringLiteral("20000")).toInt();
    const int folders = arguments.value(1, QStringLiteral("2000")).toInt();
    const int runs = arguments.value(2, QStringLiteral("9")).toInt();
    if (files <= 0 || folders < 2 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_listing [files] [folders] [runs]\n");
        return 1;
    }
    Test::TestServer server;
    const AccountPtr account = Test::benchAccount(server);
    if (!account) {
        return 1;
    }
    QMap<QString, QByteArray> content;
    for (int i = 0; i < files; ++i) {
        content.insert(fileName(i, folders / 2, files), "version " + QByteArray::number(i));
    }
    const auto folder = Test::EngineFolder::syncedWith(server, account, content);
    if (!folder) {
        return 1;
    }
    SyncEngine &engine = folder->engine;
    // The folders' new ETags settle.
    for (int i = 0; i < 3 && engine.isAnotherSyncNeeded(); ++i) {
        Test::TimedSync::run(engine);
    }
    Test::TimedSync::run(engine);

    std::printf("run  discovery ms  run ms\n");
    std::vector<qint64> discovery;
    std::vector<qint64> total;
    bool ok = true;
    for (int i = 0; i < runs; ++i) {
        const auto run = Test::TimedSync::run(engine);
        ok = ok && run.success;
        discovery.push_back(run.discoveryMs);
        total.push_back(run.runMs);
        std::printf("%3d  %12lld  %6lld%s\n", i + 1, run.discoveryMs, run.runMs, run.success ? "" : "  (failed)");
        std::fflush(stdout);
    }
    std::printf("median  %9lld  %6lld   (%d files in %d folders)\n", median(discovery), median(total), files, folders);
    return ok ? 0 : 2;
}
