/*
 * Sets up and times sync runs for benchmarks. benchAccount comes first, then an EngineFolder,
 * whose constructor already performs one sync, so that later TimedSync::run calls measure an
 * engine with a filled journal. RequestsByMethod can be placed around a run to count the requests
 * it caused.
 */
#include "networktestsupport/timedsync.h"

#include "account/account.h"
#include "capabilities/capabilities.h"
#include "networktestsupport/serverhelpers.h"
#include "networktestsupport/testaccount.h"
#include "support/testserver.h"
#include "syncengine/syncengine.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>

#include <cstdio>

namespace HVX::Test {

AccountPtr benchAccount(TestServer &server)
{
    QLoggingCategory::setFilterRules(QStringLiteral("sync.*.debug=false\nsync.*.info=false"));
    // Without this, files written just before a run could be held back as too new.
    SyncEngine::minimumFileAgeForUpload = std::chrono::seconds(0);
    if (!server.isRunning()) {
        std::fprintf(stderr, "the test server did not start: %s\n", qPrintable(server.errorString()));
        return {};
    }
    AccountPtr account = makeTestAccount(server.url());
    account->setCapabilities(Capabilities(account->url(), fetchCapabilities(account)));
    return account;
}

TimedSync TimedSync::run(SyncEngine &engine)
{
    TimedSync timing;
    QElapsedTimer timer;
    QEventLoop loop;
    // aboutToPropagate marks the end of discovery. A run that ends before it leaves discoveryMs at
    // 0.
    const auto discovered = QObject::connect(&engine, &SyncEngine::aboutToPropagate, &loop, [&] { timing.discoveryMs = timer.elapsed(); });
    const auto finished = QObject::connect(&engine, &SyncEngine::finished, &loop, [&](bool ok) {
        timing.success = ok;
        timing.runMs = timer.elapsed();
        loop.quit();
    });
    timer.start();
    engine.startSync();
    loop.exec();
    // The slots refer to locals of this call, and the same engine may be run again.
    QObject::disconnect(discovered);
    QObject::disconnect(finished);
    return timing;
}

EngineFolder::EngineFolder(TestServer &server, const AccountPtr &account)
    : journal(local.filePath(QStringLiteral(".sync_journal.db")))
    , engine(account, server.davUrl(TestServer::personalSpaceId), local.path() + QLatin1Char('/'), QString(), &journal)
{
    SyncOptions options(QSharedPointer<Vfs>(VfsPluginManager::instance().createVfsFromPlugin(Vfs::Mode::Off).release()));
    engine.setSyncOptions(options);
    // If the excludes do not load, no sync is run and ok stays false.
    ok = engine.loadDefaultExcludes() && TimedSync::run(engine).success;
}

std::unique_ptr<EngineFolder> EngineFolder::syncedWith(TestServer &server, const AccountPtr &account, const QMap<QString, QByteArray> &files)
{
    // The files must be on the server before the folder is built, since its constructor syncs at
    // once.
    if (!server.reset({{TestServer::user, files}})) {
        std::fprintf(stderr, "the test server did not take the files\n");
        return {};
    }
    auto folder = std::make_unique<EngineFolder>(server, account);
    if (!folder->ok) {
        std::fprintf(stderr, "the first sync failed\n");
        return {};
    }
    return folder;
}

// The present size of the log marks the start: with 500 bytes there now, count() begins at byte
// 500 and skips earlier requests.
RequestsByMethod::RequestsByMethod(TestServer &server)
    : _log(server.spacePath(QStringLiteral(".state/requests.jsonl")))
    , _start(_log.size())
{
}

QMap<QString, int> RequestsByMethod::count()
{
    // Reads from the same start on each call, so the counts add up: 3 requests, then 5 more, give
    // 8 on the second call.
    QMap<QString, int> counts;
    if (!_log.open(QIODevice::ReadOnly) || !_log.seek(_start)) {
        return counts;
    }
    while (!_log.atEnd()) {
        const QJsonObject entry = QJsonDocument::fromJson(_log.readLine()).object();
        // A line that does not parse, such as one still being written, is skipped.
        if (!entry.isEmpty()) {
            ++counts[entry.value(QStringLiteral("method")).toString()];
        }
    }
    _log.close();
    return counts;
}

}
