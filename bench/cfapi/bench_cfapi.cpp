// Hydrates placeholders through the Cloud Files model (the system's side opens them, the cfapi plug-in
// fetches them from the test server) and downloads the same bytes with the console program, one after the
// other on the same server: 1,000 files of 64 kB and one file of 1 GiB. Prints seconds and ratios.
//
//   bin/bench_cfapi [small files] [large MiB]      (defaults 1000 and 1024)

#include "cfapifolder.h"

#include "capabilities/capabilities.h"
#include "networkjobs/jsonjob/jsonapijob.h"
#include "platform/cfapi/driver.h"
#include "support/testserver.h"
#include "syncoptions/syncoptions.h"
#include "vfs/vfspluginmanager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <cstdio>

using namespace HVX;
namespace Driver = PlatformLayer::CloudFiles::Driver;

namespace {
// Each case runs through measure(), which writes random files into a temporary server root, starts
// a server on it, times the console program and then times a cfapi folder on the same space. The
// cfapi side has two timed phases in hydrateAll(): the sync that creates placeholders, then the
// opening of every file. Results are checked against the server's own files before they count. A
// time of -1 stands for failure all the way from the helpers to the table, where seconds() prints
// it as "failed".
const QString personal = QStringLiteral("alice");

// Equal size and seed give equal bytes, so a case can be repeated with the same content. Size 0
// leaves an empty file and counts as success.
bool writeRandomFile(const QString &path, qint64 size, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QRandomGenerator generator(seed);
    // Left uninitialized because fillRange() overwrites the whole block, as 262144 32-bit numbers,
    // before any of it is written. The last chunk may use just part of it: a 65536-byte file takes
    // the first sixteenth.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        const qint64 chunk = std::min<qint64>(left, block.size());
        if (file.write(block.constData(), chunk) != chunk) {
            return false;
        }
        left -= chunk;
    }
    return true;
}

// Relative path to size of every file below a folder, without the journal.
QMap<QString, qint64> filesBelow(const QString &root)
{
    // The map is ordered by path, so two trees can be compared with one operator and keys() gives
    // a stable order to index by.
    QMap<QString, qint64> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (!relative.startsWith(QLatin1String(".sync_"))) {
            files.insert(relative, it.fileInfo().size());
        }
    }
    return files;
}

bool sameContent(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    // Differing sizes end the comparison early, and they also ensure that the loop over the first
    // file covers the second one completely.
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) {
        return false;
    }
    while (!fa.atEnd()) {
        if (fa.read(1 << 20) != fb.read(1 << 20)) {
            return false;
        }
    }
    return true;
}

// The console program downloading the whole space into a new folder; seconds, or -1.
double consoleDownload(const Test::TestServer &server, const QString &target)
{
    QProcess cmd;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELTARO_TOKEN"), Test::TestServer::appToken);
    cmd.setProcessEnvironment(env);
    // Error output goes straight to this program's own, while standard output stays readable for
    // the failure message below.
    cmd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QDir().mkpath(target);
    QElapsedTimer timer;
    // Started before the process, so the console program's start-up is part of its time.
    timer.start();
    cmd.start(QCoreApplication::applicationDirPath() + QStringLiteral("/pelmordocscmd"),
        {QStringLiteral("--user"), Test::TestServer::user, server.url().toString(), QStringLiteral("Personal"), target});
    // Closing its standard input gives the program end-of-file instead of a wait for an answer.
    cmd.closeWriteChannel();
    if (!cmd.waitForFinished(-1) || cmd.exitCode() != 0) {
        std::fprintf(stderr, "pelmordocscmd failed: %s\n", cmd.readAllStandardOutput().constData());
        return -1;
    }
    return timer.elapsed() / 1000.0;
}

// Both stay -1 until their phase has succeeded, so a valid placeholder time can stand beside a
// failed hydration.
struct CfApiTimes
{
    double placeholders = -1;
    double hydration = -1;
};

// A cfapi folder syncs the space as placeholders, then other programs open every file, several at a time.
CfApiTimes hydrateAll(const Test::TestServer &server, const QVariantMap &capabilities)
{
    CfApiTimes times;
    Test::CfApiFolder folder(server.url(), server.davUrl(Test::TestServer::personalSpaceId), Test::TestServer::personalSpaceId);
    folder.account->setCapabilities(Capabilities(folder.account->url(), capabilities));
    auto created = VfsPluginManager::instance().createVfsFromPlugin(Vfs::Mode::WindowsCfApi);
    if (!created) {
        return times;
    }
    // Ownership moves to a shared pointer because the sync options hold the plug-in object as
    // well.
    QSharedPointer<Vfs> vfs(created.release());
    folder.engine->setSyncOptions(SyncOptions(vfs));
    folder.engine->loadDefaultExcludes();
    if (!folder.start(*vfs).isEmpty()) {
        return times;
    }
    QElapsedTimer timer;
    timer.start();
    // The spy must exist before startSync(), or an early finished signal would be missed. Its
    // first argument is the run's success.
    QSignalSpy finished(folder.engine.get(), &SyncEngine::finished);
    folder.engine->startSync();
    if (!finished.wait(600000) || !finished.first().first().toBool()) {
        return times;
    }
    times.placeholders = timer.elapsed() / 1000.0;

    // Listed before the timer restarts, so walking the tree is not charged to hydration. The order
    // matters later: opens[i] belongs to files[i].
    const QStringList files = filesBelow(folder.root()).keys();
    timer.restart();
    QList<QFuture<Driver::OpenOutcome>> opens;
    for (const QString &file : files) {
        // All opens are issued without waiting for one another; the futures are collected and
        // awaited together.
        opens.append(Driver::open(folder.path(file)).result);
    }
    // qWaitFor() keeps processing events while it polls, so work that relies on this thread's
    // event loop can go on. It gives up after an hour.
    const bool done = QTest::qWaitFor([&] { return std::all_of(opens.cbegin(), opens.cend(), [](const auto &f) { return f.isFinished(); }); }, 3600000);
    // Taken before the contents are compared, since reading every file twice over would distort
    // the figure.
    const double seconds = timer.elapsed() / 1000.0;
    bool allFine = done;
    // Results are read just when all futures have finished, because result() blocks on an
    // unfinished one. A single bad status or differing file discards the hydration time.
    for (int i = 0; done && i < opens.size(); ++i) {
        allFine = allFine && opens[i].result().status == 0 && sameContent(folder.path(files[i]), server.spacePath(personal) + u'/' + files[i]);
    }
    if (allFine) {
        times.hydration = seconds;
    }
    vfs->stop();
    vfs->unregisterFolder();
    // Locals are destroyed in reverse order, so without this reset the function's reference to vfs
    // would go before the engine does.
    folder.engine.reset();
    return times;
}

// Turns the asynchronous job into a blocking call. The lambda runs during the same emission that
// ends the wait, so the map is filled when done.wait() returns; after 20 seconds without a signal
// the result is an empty map.
QVariantMap capabilitiesOf(const Test::TestServer &server)
{
    Test::CfApiFolder folder(server.url());
    QVariantMap capabilities;
    auto *job = new JsonApiJob(folder.account, QStringLiteral("ocs/v2.php/cloud/capabilities"), {}, {}, nullptr);
    QSignalSpy done(job, &AbstractNetworkJob::finishedSignal);
    QObject::connect(job, &AbstractNetworkJob::finishedSignal, job,
        [&] { capabilities = job->data()[u"ocs"_qs][u"data"_qs][u"capabilities"_qs].toObject().toVariantMap(); });
    job->start();
    done.wait(20000);
    return capabilities;
}

struct Row
{
    QString what;
    double placeholders;
    double cfapi;
    double console;
};

// Every early return hands back the row with its remaining times at -1, so the case still appears
// in the table.
Row measure(const QString &what, const std::function<bool(const QString &space)> &makeFiles)
{
    Row row{what, -1, -1, -1};
    QTemporaryDir root;
    for (const char *space : {"alice", "project", "shares"}) {
        QDir(root.path()).mkdir(QString::fromLatin1(space));
    }
    // The files are written before the server starts on this root, so it needs no rescan.
    if (!makeFiles(root.filePath(personal))) {
        std::fprintf(stderr, "cannot write the files of %s\n", qPrintable(what));
        return row;
    }
    Test::TestServer::Options options;
    options.root = root.path();
    Test::TestServer server(options);
    if (!server.isRunning()) {
        std::fprintf(stderr, "test server: %s\n", qPrintable(server.errorString()));
        return row;
    }
    // The server hashes a file when it first lists it: paid here, by neither side.
    server.request("PROPFIND", server.davUrl(Test::TestServer::personalSpaceId), {}, {{"Depth", "1"}});
    const QVariantMap capabilities = capabilitiesOf(server);

    QTemporaryDir work;
    row.console = consoleDownload(server, work.filePath(QStringLiteral("console")));
    // Compares paths and sizes, not contents. A mismatch voids the console time, but the cfapi
    // side is measured all the same.
    if (filesBelow(work.filePath(QStringLiteral("console"))) != filesBelow(server.spacePath(personal))) {
        row.console = -1;
    }
    const CfApiTimes cfapi = hydrateAll(server, capabilities);
    row.placeholders = cfapi.placeholders;
    row.cfapi = cfapi.hydration;
    return row;
}

QString seconds(double value)
{
    return value < 0 ? QStringLiteral("failed") : QString::number(value, 'f', 2);
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false\n*.warning=false\nsync.plugins.critical=true"));
    const QStringList args = app.arguments();
    const int smallCount = args.size() > 1 ? args[1].toInt() : 1000;
    const qint64 largeMiB = args.size() > 2 ? args[2].toLongLong() : 1024;
    Test::useCloudFilesMachine();

    QList<Row> rows;
    rows << measure(QStringLiteral("%1 files of 64 kB").arg(smallCount), [smallCount](const QString &space) {
        for (int i = 0; i < smallCount; ++i) {
            // A hundred files share a folder: i = 257 becomes d02/f0257.bin with seed 258, so each
            // file has its own seed.
            const QString folder = space + QStringLiteral("/d%1").arg(i / 100, 2, 10, QLatin1Char('0'));
            if (!QDir().mkpath(folder) || !writeRandomFile(folder + QStringLiteral("/f%1.bin").arg(i, 4, 10, QLatin1Char('0')), 65536, i + 1)) {
                return false;
            }
        }
        return true;
    });
    // largeMiB is 64-bit, so the product does not overflow at the default: 1024 * 1048576 =
    // 1073741824 bytes.
    rows << measure(QStringLiteral("1 file of %1 MiB").arg(largeMiB),
        [largeMiB](const QString &space) { return writeRandomFile(space + QStringLiteral("/large.bin"), largeMiB * 1048576, 7); });

    std::printf("\n%-24s %14s %14s %14s %8s\n", "seconds", "placeholders", "hydration", "pelmordocscmd", "ratio");
    for (const Row &row : std::as_const(rows)) {
        // Needs two positive times, so a failed side gives "-". Hydration in 12 s against 8 s for
        // the console program prints 1.50; above 1 means hydration was slower.
        const QString ratio = row.cfapi > 0 && row.console > 0 ? QString::number(row.cfapi / row.console, 'f', 2) : QStringLiteral("-");
        std::printf("%-24s %14s %14s %14s %8s\n", qPrintable(row.what), qPrintable(seconds(row.placeholders)), qPrintable(seconds(row.cfapi)),
            qPrintable(seconds(row.console)), qPrintable(ratio));
    }
    std::printf("(placeholders: the cfapi folder's first sync; hydration: every placeholder opened through the Cloud Files model;\n"
                " ratio: hydration / pelmordocscmd downloading the same space)\n");
    return 0;
}
