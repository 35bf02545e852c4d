/*
 * Runs one or two devices' sync engines against a test server while actors change the folders and
 * the server's space, then checks that all trees agree and no write was lost. A successful
 * prepare() has to come first, since the clients are built from the capabilities and the plug-in
 * it stores. A run seeds the server, syncs once in peace, then syncs again and again while the
 * actors work on their threads, and goes on without them until the trees are equal or time is up.
 * Only then are the trees compared and the ledger asked for lost writes, all of which ends up in
 * one Figures.
 */
#include "churnrun.h"

#include "account/account.h"
#include "capabilities/capabilities.h"
#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "networkjobs/jsonjob/jsonapijob.h"
#include "networktestsupport/testaccount.h"
#include "networktestsupport/testcredentials.h"
#include "propagator/download/downloadtmpfilename.h"
#include "propagator/halviopropagator.h"
#include "propagator/propagateitemjob.h"
#include "support/testserver.h"
#include "support/testutils.h"
#include "syncengine/syncengine.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <algorithm>

namespace HVX::Test {

namespace {
    const QString space = QStringLiteral("alice");
    const QString secondDeviceToken = QStringLiteral("alice-second-device");
    // Twelve starting files in all, from shared0/s0.txt to shared2/s3.txt.
    constexpr int sharedFolders = 3;
    constexpr int sharedFiles = 4;

    bool isConflictCopy(const QString &path)
    {
        return Utility::isConflictFile(path);
    }

    bool isLeftover(const QString &path)
    {
        // Folder keys end in a slash, after which the last section would be empty: "a/b/" is cut
        // to "a/b" first to give "b".
        const QString name = path.endsWith(QLatin1Char('/')) ? path.chopped(1).section(QLatin1Char('/'), -1) : path.section(QLatin1Char('/'), -1);
        return isDownloadTmpFileName(name) || name.startsWith(QLatin1String(".churn"));
    }

    // The entries below a folder ("a/b/").
    QStringList below(const QMap<QString, QByteArray> &tree, const QString &folder)
    {
        QStringList entries;
        // The map is sorted, so the entries below a folder follow its own key directly, and
        // upperBound skips that key. Entries of deeper folders are included: "a/" yields "b/" and
        // "b/c.txt".
        for (auto it = tree.upperBound(folder); it != tree.cend() && it.key().startsWith(folder); ++it) {
            entries << it.key().mid(folder.size());
        }
        return entries;
    }

    // A local tree as it is to equal the server's: without conflict copies, which stay local, and without the
    // folders kept for them alone; without temporary files left, which are problems of their own.
    QMap<QString, QByteArray> comparable(const QMap<QString, QByteArray> &here, const QMap<QString, QByteArray> &there)
    {
        auto tree = here;
        tree.removeIf([&](const auto &entry) {
            if (isConflictCopy(entry.key()) || isLeftover(entry.key())) {
                return true;
            }
            if (!entry.key().endsWith(QLatin1Char('/')) || there.contains(entry.key())) {
                return false;
            }
            // Asks the untouched tree, since conflict copies may already have been removed from
            // the one being filtered. A folder the server lacks is dropped only if it holds at
            // least one conflict copy and otherwise just folders; an empty one stays and shows up
            // as a difference.
            const QStringList entries = below(here, entry.key());
            return std::any_of(entries.cbegin(), entries.cend(), isConflictCopy) && std::all_of(entries.cbegin(), entries.cend(), [](const QString &path) {
                return isConflictCopy(path) || path.endsWith(QLatin1Char('/'));
            });
        });
        return tree;
    }

    QString requestLogFile(const TestServer &server)
    {
        return server.rootPath() + QStringLiteral("/.state/requests.jsonl");
    }

    void wait(std::chrono::milliseconds time)
    {
        // An event loop instead of a sleep, so that timers and network replies on this thread are
        // still handled meanwhile.
        QEventLoop loop;
        QTimer::singleShot(time, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

ChurnRun::ChurnRun(TestServer &server)
    : _server(server)
{
}

ChurnRun::~ChurnRun()
{
    // Engines, journals and folders go before any other member is destroyed, whatever order the
    // members are declared in.
    _clients.clear();
}

bool ChurnRun::prepare(QString *error)
{
    const auto account = makeTestAccount(_server.url());
    auto *job = new JsonApiJob(account, QStringLiteral("ocs/v2.php/cloud/capabilities"), {}, {}, nullptr);
    QEventLoop loop;
    QObject::connect(job, &AbstractNetworkJob::finishedSignal, &loop, [&] {
        _capabilities = job->data()[QStringLiteral("ocs")][QStringLiteral("data")][QStringLiteral("capabilities")].toObject().toVariantMap();
        loop.quit();
    });
    job->start();
    // Whichever comes first ends the wait, the reply or 20 seconds; after a timeout the
    // capabilities are still empty if none were stored before.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    job->deleteLater();
    if (_capabilities.isEmpty()) {
        *error = QStringLiteral("the capabilities did not come");
        return false;
    }
    auto vfs = VfsPluginManager::instance().createVfsFromPlugin(Vfs::Mode::Off);
    if (!vfs) {
        *error = QStringLiteral("the plug-in for no virtual files did not load");
        return false;
    }
    // Shared because startClients() puts the same object into the options of every engine.
    _vfs = QSharedPointer<Vfs>(vfs.release());
    // The second device signs in with a token of its own, so that the request log tells the devices apart.
    QJsonObject alice{{QStringLiteral("id"), QStringLiteral("4c510ada-c86b-4815-8820-42cdf82c3d51")}, {QStringLiteral("login"), QStringLiteral("alice")},
        {QStringLiteral("displayName"), QStringLiteral("Alice Hansen")}, {QStringLiteral("email"), QStringLiteral("alice@example.org")},
        {QStringLiteral("password"), QStringLiteral("alice")}, {QStringLiteral("photo"), true},
        {QStringLiteral("appTokens"), QJsonArray{QStringLiteral("alice-token"), secondDeviceToken}}};
    if (!_server.configure({{QStringLiteral("users"), QJsonArray{alice}}})) {
        *error = QStringLiteral("the server did not take the second device's token");
        return false;
    }
    return true;
}

void ChurnRun::startClients(const Options &options)
{
    // Clients of an earlier run are dropped, so each run starts with empty folders and new
    // journals.
    _clients.clear();
    for (int i = 0; i < options.clients; ++i) {
        auto client = std::make_unique<Client>();
        client->where = i == 0 ? QStringLiteral("here") : QStringLiteral("in the second folder");
        // Each device signs in on its own.
        TestCredentials *credentials = nullptr;
        client->account = makeTestAccount(_server.url(), &credentials);
        if (i > 0) {
            credentials->setToken(secondDeviceToken);
        }
        client->account->setCapabilities(Capabilities(client->account->url(), _capabilities));
        client->local = std::make_unique<QTemporaryDir>();
        // The journal lies inside the synced folder, which is why localTree() hands its prefix
        // ".sync_" to fileTree().
        client->journal = std::make_unique<SyncJournalDb>(client->local->filePath(QStringLiteral(".sync_journal.db")));
        // The engine gets a plain pointer to the journal, which the client owns and has to keep
        // for as long as the engine lives. The local path needs the slash added, as QTemporaryDir
        // gives it without one.
        client->engine = std::make_unique<SyncEngine>(
            client->account, _server.davUrl(TestServer::personalSpaceId), client->local->path() + QLatin1Char('/'), QString(), client->journal.get());
        client->engine->setSyncOptions(SyncOptions(_vfs));
        client->engine->loadDefaultExcludes();
        client->engine->setNetworkLimits(options.uploadLimit, options.downloadLimit);
        _clients.push_back(std::move(client));
    }
}

QMap<QString, QByteArray> ChurnRun::localTree(const Client &client) const
{
    return fileTree(client.local->path(), {QStringLiteral(".sync_")});
}

QMap<QString, QByteArray> ChurnRun::serverTree() const
{
    return fileTree(_server.spacePath(space), {});
}

// Runs all engines at the same time on this thread, client i starting i times stagger after the
// first, and returns when each has finished or been given up. The results are in the order of the
// clients, which callers rely on when they index them.
QList<ChurnRun::RunResult> ChurnRun::syncOnce(std::chrono::milliseconds timeout, std::chrono::milliseconds stagger, Figures *figures)
{
    struct Run
    {
        RunResult result;
        bool timedOut = false;
        // When the run last completed an item (progress reports come on their own).
        QElapsedTimer lastMove;
        QTimer timer;
        QList<QMetaObject::Connection> connections;
    };
    // Held by pointer because the handlers below keep the address of their Run, which must not
    // change when the vector grows.
    std::vector<std::unique_ptr<Run>> runs;
    QEventLoop loop;
    const auto allEnded = [&runs] {
        return std::all_of(runs.cbegin(), runs.cend(), [](const auto &run) { return run->result.finished || run->timedOut; });
    };
    for (size_t i = 0; i < _clients.size(); ++i) {
        auto *engine = _clients.at(i)->engine.get();
        auto *run = runs.emplace_back(std::make_unique<Run>()).get();
        run->connections << QObject::connect(engine, &SyncEngine::finished, &loop, [&, run](bool success) {
            run->result.finished = true;
            run->result.success = success;
            if (allEnded()) {
                loop.quit();
            }
        });
        // The number of items about to be propagated; zero is what later counts as nothing left to
        // do.
        run->connections << QObject::connect(
            engine, &SyncEngine::aboutToPropagate, &loop, [run](const SyncFileItemSet &set) { run->result.items = int(set.size()); });
        run->connections << QObject::connect(engine, &SyncEngine::itemCompleted, &loop, [run] { run->lastMove.restart(); });
        run->timer.setSingleShot(true);
        QObject::connect(&run->timer, &QTimer::timeout, &loop, [&, run, timeout] {
            // The limit is on time without a completed item, not on the whole run. With a timeout
            // of 60 s and the last item at 40 s, the timer fires at 60 s, finds 20 s of silence
            // and starts again for the remaining 40 s.
            const auto still = timeout - std::chrono::milliseconds(run->lastMove.elapsed());
            if (still.count() > 0) {
                run->timer.start(still);
                return;
            }
            // Lets the loop end although this engine never reported back. The timer may also fire
            // for a run that is done while the other goes on, so hanging is judged below by
            // finished alone.
            run->timedOut = true;
            if (allEnded()) {
                loop.quit();
            }
        });
        // Started from within the loop: if an engine finished at once, a quit() before exec()
        // would have no effect. The clock for silence starts here too, so the stagger does not
        // count against the second client.
        QTimer::singleShot(stagger * qsizetype(i), &loop, [engine, run, timeout] {
            run->lastMove.start();
            run->timer.start(timeout);
            // As the folder does between its runs.
            engine->setLocalDiscoveryOptions(SyncEngine::Full);
            engine->startSync();
        });
    }
    loop.exec();

    QList<RunResult> results;
    for (size_t i = 0; i < runs.size(); ++i) {
        auto &run = *runs.at(i);
        auto *engine = _clients.at(i)->engine.get();
        for (const auto &connection : std::as_const(run.connections)) {
            // Cut before the abort below, whose finished signal would otherwise mark the hung run
            // as finished.
            QObject::disconnect(connection);
        }
        ++figures->runs;
        if (!run.result.finished) {
            ++figures->hungRuns;
            QStringList active;
            // There may be no propagator, if the run hung before it had begun to propagate.
            if (const auto *propagator = engine->propagator()) {
                for (const auto *job : propagator->_activeJobList) {
                    active << QStringLiteral("%1 %2 (%3 bytes, %4)")
                                  .arg(QString::fromLatin1(job->metaObject()->className()), job->path())
                                  .arg(job->_item->_size)
                                  .arg(job->state() == PropagatorJob::Finished ? QStringLiteral("ended") : QStringLiteral("running"));
                }
            }
            figures->problems << QStringLiteral("run %1 %2 hung: no item completed for %3 s; active jobs: %4")
                                     .arg(figures->runs)
                                     .arg(_clients.at(i)->where)
                                     .arg(run.lastMove.elapsed() / 1000)
                                     .arg(active.isEmpty() ? QStringLiteral("none") : active.join(QStringLiteral(", ")));
            QEventLoop ending;
            bool ended = false;
            QObject::connect(engine, &SyncEngine::finished, &ending, [&] {
                ended = true;
                ending.quit();
            });
            QTimer::singleShot(std::chrono::seconds(30), &ending, &QEventLoop::quit);
            engine->abort(QStringLiteral("the run hung"));
            // abort() may emit finished before it returns. Waiting then would last the full 30
            // seconds, as the quit() came before the loop ran.
            if (!ended) {
                ending.exec();
            }
        } else if (!run.result.success) {
            // Counted only, not listed as a problem, unlike a hung run.
            ++figures->failedRuns;
        }
        results << run.result;
    }
    return results;
}

void ChurnRun::seed(const Options &options)
{
    Q_UNUSED(options);
    QMap<QString, QByteArray> files;
    for (int folder = 0; folder < sharedFolders; ++folder) {
        for (int file = 0; file < sharedFiles; ++file) {
            ChurnLedger::Change change;
            // The starting files go into the ledger as writes of the server's side, so losing one
            // of them is noticed like the loss of an actor's write.
            change.side = 'R';
            change.path = QStringLiteral("shared%1/s%2.txt").arg(folder).arg(file);
            change.write = _ledger->newWrite();
            change.begin = _ledger->tick();
            // Begin and end are one tick. The actors start later on the same clock, so these
            // writes come before all of theirs.
            change.end = change.begin;
            change.msecs = QDateTime::currentMSecsSinceEpoch();
            _ledger->record(change);
            // Sizes are 200, 300, 400 and 500 bytes for s0 to s3 in each folder.
            files.insert(change.path, ChurnLedger::content(change.write, 200 + 100 * file));
        }
    }
    if (!_server.reset({{space, files}})) {
        qWarning("the test server did not take the starting tree");
    }
}

ChurnRun::Figures ChurnRun::run(const Options &options)
{
    Figures figures;
    // A new ledger starts clock and write numbers afresh; seed() already records into it and needs
    // it in place.
    _ledger = std::make_unique<ChurnLedger>();
    seed(options);
    // Where this run's requests begin in the log. serverRemovals() and keepRequestLog() seek here
    // and so pass over what earlier runs left.
    _logStart = QFileInfo(requestLogFile(_server)).size();
    startClients(options);
    // A static setting, so it holds for every engine in the process.
    SyncEngine::minimumFileAgeForUpload = options.minimumFileAge;
    // Compares all clients with one reading of the server's tree. nothingToDo means something only
    // when true is returned, since the first difference ends the loop before the other clients
    // were asked.
    const auto everyTreeEqual = [this](const QList<RunResult> &results, bool *nothingToDo) {
        const auto there = serverTree();
        *nothingToDo = true;
        for (size_t i = 0; i < _clients.size(); ++i) {
            if (!results.at(qsizetype(i)).finished || comparable(localTree(*_clients.at(i)), there) != there) {
                return false;
            }
            *nothingToDo &= results.at(qsizetype(i)).items == 0;
        }
        return true;
    };

    const auto first = syncOnce(options.runTimeout, std::chrono::milliseconds(0), &figures);
    bool unused = false;
    // Without an equal start, later differences would say nothing about the churn, so the run ends
    // before an actor exists.
    if (std::any_of(first.cbegin(), first.cend(), [](const RunResult &result) { return !result.success; }) || !everyTreeEqual(first, &unused)) {
        figures.problems << QStringLiteral("the first run did not bring the space down");
        return figures;
    }

    QRandomGenerator pauses(options.seed);
    std::atomic<bool> stop{false};
    QUrl controlUrl = _server.url();
    controlUrl.setPath(QStringLiteral("/_control/file"));
    std::vector<std::unique_ptr<ChurnActor>> actors;
    // Two numbers for each seed, so that neighbouring runs do not share them: seed 5 gives 11 and
    // 12, seed 6 gives 13 and 14. The order in the list matters, as the counts are read by index
    // below.
    actors.push_back(std::make_unique<ChurnActor>('L', options.seed * 2 + 1, _clients.front()->local->path(), QUrl(), space, *_ledger, options.shape));
    actors.push_back(std::make_unique<ChurnActor>('R', options.seed * 2 + 2, _server.spacePath(space), controlUrl, space, *_ledger, options.shape));
    if (_clients.size() > 1) {
        actors.push_back(
            std::make_unique<ChurnActor>('M', options.seed ^ 0x5eed0000u, _clients.at(1)->local->path(), QUrl(), space, *_ledger, options.shape));
    }
    std::vector<std::unique_ptr<QThread>> threads;
    for (const auto &actor : actors) {
        // The actor's pointer is copied, because the loop variable is gone by the time the thread
        // uses it. stop and options are taken by reference and outlive the threads, which are
        // waited for below.
        threads.emplace_back(QThread::create([&stop, &options, actor = actor.get()] { actor->run(options.churnTime, stop); }))->start();
    }
    const auto churning = [&threads] {
        return std::any_of(threads.cbegin(), threads.cend(), [](const auto &thread) { return thread->isRunning(); });
    };
    while (churning()) {
        // The second device starts its run a while after the first: now while that one runs, now after it.
        const auto stagger = std::chrono::milliseconds(_clients.size() > 1 ? pauses.bounded(1500) : 0);
        syncOnce(options.runTimeout, stagger, &figures);
        // The third hung run ends the churn early; the loop still goes on until the actors have
        // noticed and their threads are over.
        if (figures.hungRuns > 2) {
            stop = true;
        }
        wait(std::chrono::milliseconds(pauses.bounded(50, 500)));
    }
    for (const auto &thread : threads) {
        // The counts are plain integers written by the actors' threads, so they may be read only
        // after this.
        thread->wait();
    }
    figures.local = actors.at(0)->counts();
    figures.remote = actors.at(1)->counts();
    if (actors.size() > 2) {
        figures.secondLocal = actors.at(2)->counts();
    }
    // Includes the twelve starting files, which took their numbers from the same counter.
    figures.writes = _ledger->writes();

    // Quiet: the runs a folder makes until it has nothing left to do.
    QElapsedTimer quiet;
    quiet.start();
    int equalRuns = 0;
    // Looked at only between runs, so the last run may go past the limit.
    while (quiet.elapsed() < options.settleTimeout.count()) {
        const auto results = syncOnce(options.runTimeout, std::chrono::milliseconds(0), &figures);
        ++figures.quietRuns;
        bool nothingToDo = false;
        if (everyTreeEqual(results, &nothingToDo)) {
            // Keeps the time at which the current unbroken series of equal runs began; a
            // difference sets it back to -1.
            if (figures.msToEqual < 0) {
                figures.msToEqual = quiet.elapsed();
            }
            // Equal trees with nothing to do end the wait at once. Engines that keep finding items
            // although the trees are equal are let go after three equal runs in a row.
            if (nothingToDo || ++equalRuns >= 3) {
                break;
            }
        } else {
            figures.msToEqual = -1;
            equalRuns = 0;
        }
        wait(std::chrono::milliseconds(500));
    }

    const auto there = serverTree();
    QSet<int> present;
    for (auto it = there.cbegin(); it != there.cend(); ++it) {
        // Content without a write number adds -1, which matches no write, as newWrite() counts
        // from 1.
        present.insert(ChurnLedger::writeOf(it.value()));
        if (isLeftover(it.key())) {
            ++figures.leftovers;
            figures.problems << QStringLiteral("left on the server: %1").arg(it.key());
        }
    }
    figures.equal = true;
    for (const auto &client : _clients) {
        // Adds the client's writes to present as well, conflict copies included, so this has to be
        // done for all clients before lost writes are looked for.
        compare(*client, there, &present, &figures);
    }
    QList<QStringList> lostAt;
    figures.lostWrites = _ledger->lostWrites(present, &lostAt);
    for (qsizetype i = 0; i < figures.lostWrites.size(); ++i) {
        // Shows beside each lost write the requests that touched one of its paths or a folder
        // above, to tell which device took it away.
        for (const QString &request : serverRemovals(lostAt.at(i))) {
            figures.lostWrites[i] += QStringLiteral("\n        the server had: ") + request;
        }
    }
    if (!figures.lostWrites.isEmpty()) {
        keepRequestLog(options);
    }
    return figures;
}

void ChurnRun::keepRequestLog(const Options &options) const
{
    const QString folder = qEnvironmentVariable("HVX_CHURN_KEEP");
    QFile log(requestLogFile(_server));
    // Nothing is kept unless the variable names a folder and the log can be read from this run's
    // start; the ledger's changes are then not written either.
    if (folder.isEmpty() || !log.open(QIODevice::ReadOnly) || !log.seek(_logStart)) {
        return;
    }
    // The time in the name keeps repeated runs with one seed from overwriting each other.
    const QString name = QStringLiteral("%1/%2-%3").arg(folder).arg(options.seed).arg(QDateTime::currentMSecsSinceEpoch());
    QFile kept(name + QStringLiteral("-requests.jsonl"));
    if (kept.open(QIODevice::WriteOnly)) {
        kept.write(log.readAll());
    }
    // And what the actors did, beside it.
    QFile changes(name + QStringLiteral("-changes.txt"));
    if (changes.open(QIODevice::WriteOnly | QIODevice::Text)) {
        changes.write(_ledger->describe().join(QLatin1Char('\n')).toUtf8());
    }
}

QStringList ChurnRun::serverRemovals(const QStringList &paths) const
{
    const QString prefix = _server.davUrl(TestServer::personalSpaceId).path();
    // As the log has them: the path of the request, the Destination header as a whole URL.
    const auto relative = [&prefix](const QString &url) {
        // path() decodes percent signs, so "a%20b" in the log becomes "a b" as in the ledger. A
        // bare path gets a made-up host to be read the same way as a whole URL.
        const QString path = QUrl(url.startsWith(QLatin1Char('/')) ? QStringLiteral("http://host") + url : url).path();
        // A folder's closing slash is cut off, as concerns() adds its own. Anything outside the
        // space becomes empty and is then ignored.
        return path.startsWith(prefix) ? path.mid(prefix.size()).chopped(path.endsWith(QLatin1Char('/')) ? 1 : 0) : QString();
    };
    const auto concerns = [&paths](const QString &entry) {
        return !entry.isEmpty() && std::any_of(paths.cbegin(), paths.cend(), [&entry](const QString &path) {
            return path == entry || path.startsWith(entry + QLatin1Char('/'));
        });
    };
    QStringList found;
    QFile log(requestLogFile(_server));
    if (!log.open(QIODevice::ReadOnly) || !log.seek(_logStart)) {
        return {QStringLiteral("no request log")};
    }
    while (!log.atEnd()) {
        const QJsonObject entry = QJsonDocument::fromJson(log.readLine()).object();
        const QString method = entry.value(QStringLiteral("method")).toString();
        // Uploads are left out; a line that is not valid JSON has an empty method and is passed
        // over here too.
        if (method != QLatin1String("DELETE") && method != QLatin1String("MOVE") && method != QLatin1String("MKCOL")) {
            continue;
        }
        const QJsonObject headers = entry.value(QStringLiteral("headers")).toObject();
        // The part after the scheme is decoded, and its end is compared with the second device's
        // token. Requests with any other sign-in count as the first device's.
        const QString device = QByteArray::fromBase64(headers.value(QStringLiteral("authorization")).toString().section(QLatin1Char(' '), 1).toLatin1())
                                   .endsWith(secondDeviceToken.toLatin1())
            ? QStringLiteral("M")
            : QStringLiteral("L");
        const QString from = relative(entry.value(QStringLiteral("url")).toString());
        const QString to = relative(headers.value(QStringLiteral("destination")).toString());
        // Either end of a move may matter. Requests without a Destination header have an empty
        // target, which never concerns a path.
        if (concerns(from) || concerns(to)) {
            found << QStringLiteral("%1 %2 %3 %4%5, If-Match %6: %7")
                         .arg(entry.value(QStringLiteral("time")).toString(), device, method, from, to.isEmpty() ? QString() : QStringLiteral(" -> ") + to,
                             headers.value(QStringLiteral("if-match")).toString(QStringLiteral("none")))
                         .arg(entry.value(QStringLiteral("status")).toInt());
        }
    }
    return found;
}

void ChurnRun::compare(const Client &client, const QMap<QString, QByteArray> &there, QSet<int> *present, Figures *figures) const
{
    // The full tree serves for counting and for finding writes; only the filtered one is held
    // against the server's.
    const auto here = localTree(client);
    const auto compared = comparable(here, there);
    for (auto it = here.cbegin(); it != here.cend(); ++it) {
        present->insert(ChurnLedger::writeOf(it.value()));
        if (isLeftover(it.key())) {
            ++figures->leftovers;
            figures->problems << QStringLiteral("left %1: %2").arg(client.where, it.key());
        } else if (isConflictCopy(it.key())) {
            // Conflict copies are counted, not reported: they are where a write beaten by another
            // side is meant to survive.
            ++figures->conflictCopies;
        }
    }
    if (compared == there) {
        return;
    }
    figures->equal = false;
    // Shared by both loops, so at most 20 differences are listed for a client, those on its own
    // side first.
    int shown = 0;
    for (auto it = compared.cbegin(); it != compared.cend() && shown < 20; ++it) {
        if (!there.contains(it.key())) {
            // Taken from the full tree, so that conflict copies inside the folder are named as
            // well; the message shows the first ten entries.
            const QStringList entries = it.key().endsWith(QLatin1Char('/')) ? below(here, it.key()) : QStringList();
            figures->problems << QStringLiteral("only %1: %2%3")
                                     .arg(client.where, it.key(),
                                         entries.isEmpty() ? QString() : QStringLiteral(" (holding %1)").arg(entries.mid(0, 10).join(QStringLiteral(", "))));
            ++shown;
        } else if (there.value(it.key()) != it.value()) {
            // Naming both writes tells whether one side is behind or, when the numbers are the
            // same, the content itself differs.
            figures->problems << QStringLiteral("differs: %1 (%2 write %3, there write %4)")
                                     .arg(it.key(), client.where)
                                     .arg(ChurnLedger::writeOf(it.value()))
                                     .arg(ChurnLedger::writeOf(there.value(it.key())));
            ++shown;
        }
    }
    for (auto it = there.cbegin(); it != there.cend() && shown < 20; ++it) {
        if (!compared.contains(it.key())) {
            figures->problems << QStringLiteral("only on the server, not %1: %2").arg(client.where, it.key());
            ++shown;
        }
    }
}

}
