#include "churnrun.h"

#include "account/account.h"
#include "capabilities/capabilities.h"
#include "common/journal/syncjournaldb.h"
#include "common/utility/utility.h"
#include "networkjobs/jsonjob/jsonapijob.h"
#include "networktestsupport/testaccount.h"
#include "propagator/download/downloadtmpfilename.h"
#include "propagator/halviopropagator.h"
#include "propagator/propagateitemjob.h"
#include "support/testserver.h"
#include "support/testutils.h"
#include "syncengine/syncengine.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>

namespace HVX::Test {

namespace {
    const QString space = QStringLiteral("alice");
    constexpr int sharedFolders = 3;
    constexpr int sharedFiles = 4;

    bool isConflictCopy(const QString &path)
    {
        return Utility::isConflictFile(path);
    }

    bool isLeftover(const QString &path)
    {
        const QString name = path.endsWith(QLatin1Char('/')) ? path.chopped(1).section(QLatin1Char('/'), -1) : path.section(QLatin1Char('/'), -1);
        return isDownloadTmpFileName(name) || name.startsWith(QLatin1String(".churn"));
    }

    void wait(std::chrono::milliseconds time)
    {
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
    _engine.reset();
    _journal.reset();
}

bool ChurnRun::prepare(QString *error)
{
    _account = makeTestAccount(_server.url());
    auto *job = new JsonApiJob(_account, QStringLiteral("ocs/v2.php/cloud/capabilities"), {}, {}, nullptr);
    QVariantMap capabilities;
    QEventLoop loop;
    QObject::connect(job, &AbstractNetworkJob::finishedSignal, &loop, [&] {
        capabilities = job->data()[QStringLiteral("ocs")][QStringLiteral("data")][QStringLiteral("capabilities")].toObject().toVariantMap();
        loop.quit();
    });
    job->start();
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    job->deleteLater();
    if (capabilities.isEmpty()) {
        *error = QStringLiteral("the capabilities did not come");
        return false;
    }
    _account->setCapabilities(Capabilities(_account->url(), capabilities));
    auto vfs = VfsPluginManager::instance().createVfsFromPlugin(Vfs::Mode::Off);
    if (!vfs) {
        *error = QStringLiteral("the plug-in for no virtual files did not load");
        return false;
    }
    _vfs = QSharedPointer<Vfs>(vfs.release());
    return true;
}

QMap<QString, QByteArray> ChurnRun::localTree() const
{
    return fileTree(_local->path(), {QStringLiteral(".sync_")});
}

QMap<QString, QByteArray> ChurnRun::serverTree() const
{
    return fileTree(_server.spacePath(space), {});
}

ChurnRun::RunResult ChurnRun::syncOnce(std::chrono::milliseconds timeout, Figures *figures)
{
    RunResult result;
    QEventLoop loop;
    const auto finished = QObject::connect(_engine.get(), &SyncEngine::finished, &loop, [&](bool success) {
        result.finished = true;
        result.success = success;
        loop.quit();
    });
    const auto items = QObject::connect(_engine.get(), &SyncEngine::aboutToPropagate, &loop, [&](const SyncFileItemSet &set) {
        result.items = int(set.size());
    });
    // When the run last completed an item (progress reports come on their own).
    QElapsedTimer lastMove;
    lastMove.start();
    const auto completed = QObject::connect(_engine.get(), &SyncEngine::itemCompleted, &loop, [&] { lastMove.restart(); });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeout);
    // As the folder does between its runs.
    _engine->setLocalDiscoveryOptions(SyncEngine::Full);
    _engine->startSync();
    if (!result.finished) {
        loop.exec();
    }
    ++figures->runs;
    if (!result.finished) {
        ++figures->hungRuns;
        QStringList active;
        if (const auto *propagator = _engine->propagator()) {
            for (const auto *job : propagator->_activeJobList) {
                active << QStringLiteral("%1 %2 (%3 bytes, %4)")
                              .arg(QString::fromLatin1(job->metaObject()->className()), job->path())
                              .arg(job->_item->_size)
                              .arg(job->state() == PropagatorJob::Finished ? QStringLiteral("ended") : QStringLiteral("running"));
            }
        }
        figures->problems << QStringLiteral("run %1 did not end within %2 s, the last item completed %3 s before; active jobs: %4")
                                 .arg(figures->runs)
                                 .arg(timeout.count() / 1000)
                                 .arg(lastMove.elapsed() / 1000)
                                 .arg(active.isEmpty() ? QStringLiteral("none") : active.join(QStringLiteral(", ")));
        _engine->abort(QStringLiteral("the run hung"));
        timer.start(std::chrono::seconds(30));
        loop.exec();
    } else if (!result.success) {
        ++figures->failedRuns;
    }
    for (const auto &connection : {finished, items, completed}) {
        QObject::disconnect(connection);
    }
    return result;
}

void ChurnRun::seed(const Options &options)
{
    Q_UNUSED(options);
    QMap<QString, QByteArray> files;
    for (int folder = 0; folder < sharedFolders; ++folder) {
        for (int file = 0; file < sharedFiles; ++file) {
            ChurnLedger::Change change;
            change.side = 'R';
            change.path = QStringLiteral("shared%1/s%2.txt").arg(folder).arg(file);
            change.write = _ledger->newWrite();
            change.begin = _ledger->tick();
            change.end = change.begin;
            _ledger->record(change);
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
    _engine.reset();
    _journal.reset();
    _local = std::make_unique<QTemporaryDir>();
    _ledger = std::make_unique<ChurnLedger>();
    seed(options);
    _journal = std::make_unique<SyncJournalDb>(_local->filePath(QStringLiteral(".sync_journal.db")));
    _engine = std::make_unique<SyncEngine>(_account, _server.davUrl(TestServer::personalSpaceId), _local->path() + QLatin1Char('/'), QString(), _journal.get());
    _engine->setSyncOptions(SyncOptions(_vfs));
    _engine->loadDefaultExcludes();
    _engine->setNetworkLimits(options.uploadLimit, options.downloadLimit);
    SyncEngine::minimumFileAgeForUpload = options.minimumFileAge;

    if (!syncOnce(options.runTimeout, &figures).success || localTree() != serverTree()) {
        figures.problems << QStringLiteral("the first run did not bring the space down");
        return figures;
    }

    QRandomGenerator pauses(options.seed);
    std::atomic<bool> stop{false};
    QUrl controlUrl = _server.url();
    controlUrl.setPath(QStringLiteral("/_control/file"));
    ChurnActor local('L', options.seed * 2 + 1, _local->path(), {}, space, *_ledger, options.shape);
    ChurnActor remote('R', options.seed * 2 + 2, _server.spacePath(space), controlUrl, space, *_ledger, options.shape);
    std::unique_ptr<QThread> localThread(QThread::create([&] { local.run(options.churnTime, stop); }));
    std::unique_ptr<QThread> remoteThread(QThread::create([&] { remote.run(options.churnTime, stop); }));
    localThread->start();
    remoteThread->start();
    while (localThread->isRunning() || remoteThread->isRunning()) {
        syncOnce(options.runTimeout, &figures);
        if (figures.hungRuns > 2) {
            stop = true;
        }
        wait(std::chrono::milliseconds(pauses.bounded(50, 500)));
    }
    localThread->wait();
    remoteThread->wait();
    figures.local = local.counts();
    figures.remote = remote.counts();
    figures.writes = _ledger->writes();

    // Quiet: the runs a folder makes until it has nothing left to do.
    QElapsedTimer quiet;
    quiet.start();
    int equalRuns = 0;
    while (quiet.elapsed() < options.settleTimeout.count()) {
        const auto result = syncOnce(options.runTimeout, &figures);
        ++figures.quietRuns;
        auto here = localTree();
        here.removeIf([](const auto &entry) { return isConflictCopy(entry.key()); });
        if (result.finished && here == serverTree()) {
            if (figures.msToEqual < 0) {
                figures.msToEqual = quiet.elapsed();
            }
            if (result.items == 0 || ++equalRuns >= 3) {
                break;
            }
        } else {
            figures.msToEqual = -1;
            equalRuns = 0;
        }
        wait(std::chrono::milliseconds(500));
    }

    const auto here = localTree();
    const auto there = serverTree();
    QSet<int> present;
    QMap<QString, QByteArray> compared;
    for (auto it = here.cbegin(); it != here.cend(); ++it) {
        present.insert(ChurnLedger::writeOf(it.value()));
        if (isLeftover(it.key())) {
            ++figures.leftovers;
            figures.problems << QStringLiteral("left here: %1").arg(it.key());
        } else if (isConflictCopy(it.key())) {
            ++figures.conflictCopies;
        } else {
            compared.insert(it.key(), it.value());
        }
    }
    for (auto it = there.cbegin(); it != there.cend(); ++it) {
        present.insert(ChurnLedger::writeOf(it.value()));
        if (isLeftover(it.key())) {
            ++figures.leftovers;
            figures.problems << QStringLiteral("left on the server: %1").arg(it.key());
        }
    }
    figures.equal = compared == there;
    if (!figures.equal) {
        int shown = 0;
        for (auto it = compared.cbegin(); it != compared.cend() && shown < 20; ++it) {
            if (!there.contains(it.key())) {
                figures.problems << QStringLiteral("only here: %1").arg(it.key());
                ++shown;
            } else if (there.value(it.key()) != it.value()) {
                figures.problems << QStringLiteral("differs: %1 (here write %2, there write %3)")
                                        .arg(it.key())
                                        .arg(ChurnLedger::writeOf(it.value()))
                                        .arg(ChurnLedger::writeOf(there.value(it.key())));
                ++shown;
            }
        }
        for (auto it = there.cbegin(); it != there.cend() && shown < 20; ++it) {
            if (!compared.contains(it.key())) {
                figures.problems << QStringLiteral("only on the server: %1").arg(it.key());
                ++shown;
            }
        }
    }
    figures.lostWrites = _ledger->lostWrites(present);
    return figures;
}

}
