// The local removal of many files reaching a server that lists weak ETags: files that the run did not list
// (their folder's ETag is unchanged) are removed on condition of a listing. Syncs the files down with the sync
// engine, deletes them here, and prints for the run that takes the deletions to the server the requests by
// method, the requests per file and the run's time.
// `bench_deletions [files]` (default 5000), inside scripts/with-session.

#include "account/account.h"
#include "common/journal/syncjournaldb.h"
#include "networktestsupport/timedsync.h"
#include "support/testserver.h"
#include "syncengine/syncengine.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonArray>
#include <QtCore/QMap>
#include <QtCore/QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace HVX;

namespace {
const QString personal = QStringLiteral("alice");

bool runSync(SyncEngine &engine)
{
    bool success = false;
    QEventLoop loop;
    QObject::connect(&engine, &SyncEngine::finished, &loop, [&](bool ok) {
        success = ok;
        loop.quit();
    });
    engine.startSync();
    loop.exec();
    return success;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int files = app.arguments().size() > 1 ? app.arguments().at(1).toInt() : 5000;
    Test::TestServer server;
    const AccountPtr account = Test::benchAccount(server);
    if (!account) {
        return 1;
    }
    // A few files beside the folder keep it from being listed again: only its ETag is compared.
    QMap<QString, QByteArray> content{{QStringLiteral("kept.txt"), "kept"}};
    for (int i = 0; i < files; ++i) {
        content.insert(QStringLiteral("bulk/f%1.txt").arg(i, 5, 10, QLatin1Char('0')), "x");
    }
    if (!server.reset({{personal, content}}) || !server.configure({{QStringLiteral("listedEtags"), QStringLiteral("weak")}})) {
        std::fprintf(stderr, "the test server did not take the files\n");
        return 1;
    }

    auto vfs = VfsPluginManager::instance().createVfsFromPlugin(Vfs::Mode::Off);
    QTemporaryDir local;
    SyncJournalDb journal(local.filePath(QStringLiteral(".sync_journal.db")));
    SyncEngine engine(account, server.davUrl(Test::TestServer::personalSpaceId), local.path() + QLatin1Char('/'), QString(), &journal);
    SyncOptions options(QSharedPointer<Vfs>(vfs.release()));
    engine.setSyncOptions(options);
    if (!engine.loadDefaultExcludes() || !runSync(engine)) {
        std::fprintf(stderr, "the first sync failed\n");
        return 1;
    }

    for (int i = 0; i < files; ++i) {
        QFile::remove(local.filePath(QStringLiteral("bulk/f%1.txt").arg(i, 5, 10, QLatin1Char('0'))));
    }
    if (!server.clearRequestLog()) {
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    const bool ok = runSync(engine);
    const double seconds = double(timer.elapsed()) / 1000.0;

    QMap<QString, int> byMethod;
    int total = 0;
    for (const auto &entry : server.requestLog()) {
        ++byMethod[entry.toObject().value(QStringLiteral("method")).toString()];
        ++total;
    }
    const int left = int(QDir(server.spacePath(personal) + QStringLiteral("/bulk")).entryList(QDir::Files).size());
    std::printf("%d files removed here, server listing weak ETags: run %s, %d left on the server\n", files, ok ? "succeeded" : "failed", left);
    for (auto it = byMethod.cbegin(); it != byMethod.cend(); ++it) {
        std::printf("  %-9s %7d\n", qPrintable(it.key()), it.value());
    }
    std::printf("  requests %d, %.2f per file, %.2f s\n", total, double(total) / files, seconds);
    return ok && left == 0 ? 0 : 2;
}
