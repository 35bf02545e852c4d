// Start-up of the folder manager with many folders that are already in sync: from the creation of the folder
// manager until every folder has finished its first run, which finds nothing to do.
//   bench_folderman prepare DIR FOLDERS FILES   makes the server's spaces and syncs every folder once
//   bench_folderman measure DIR                 starts the folder manager on the same configuration and times it
// The test server keeps its files below DIR, so both steps see the same spaces.

#include "support/benchlogging.h"
#include "support/gui/guitestenvironment.h"
#include "support/gui/syncfolderfixture.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "account/account.h"
#include "accountmanager/accountmanager.h"
#include "configfile/configfile.h"
#include "creds/httpcredentialsgui.h"
#include "folder/folder.h"
#include "folderman/folderman.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QUuid>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <cstdio>

using namespace HVX;

namespace {
// Both steps set up the same surroundings: the configuration and cache directories below DIR, a
// test server on the files there and a connected account. After that, preparing adds one folder
// for each space and lets it sync, while measuring loads the folders from the configuration and
// takes time and memory around that. Each process creates its account anew, so the fixed id is
// what ties the stored folder definitions to it. runAllOnce drives the runs of both steps, and its
// result decides the exit code.
const QUuid accountUuid(QStringLiteral("{6a1d3f70-2b4c-4e8a-9d51-0c7e2f3a4b5c}"));

// The number is padded to at least two digits: 7 gives s07, 120 gives s120. The name serves as the
// space's directory on the server and as the folder's directory below DIR/local.
QString spaceFolder(int i)
{
    return QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0'));
}

// Twelve digits fill the last group of the id, so 7 ends in 000000000007. The server's
// configuration and the folder definitions must get the same id for a space, so both take it from
// here.
QString spaceId(int i)
{
    return QStringLiteral("1284d238-aa92-42ce-bdc4-0b0000009157$00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}

// VmRSS or VmHWM of this process in KiB.
long memoryKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            // The callers pass the field with its colon, and the extra 1 steps over the tab behind
            // it. "VmRSS:", a tab and "  5120 kB" become "5120 kB", whose first word is the
            // number.
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

// The spaces' "folder" entries have to match the directories that makeServerFiles creates below
// the server's root.
bool writeServerConfig(const QString &dir, int folders)
{
    QJsonArray spaces;
    for (int i = 0; i < folders; ++i) {
        // A default QJsonValue is null, so the quota is present in the file as null.
        spaces.append(QJsonObject{{QStringLiteral("id"), spaceId(i)}, {QStringLiteral("type"), QStringLiteral("project")},
            {QStringLiteral("name"), QStringLiteral("Space %1").arg(i)}, {QStringLiteral("folder"), spaceFolder(i)},
            {QStringLiteral("members"), QJsonArray{QStringLiteral("alice")}}, {QStringLiteral("quota"), QJsonValue()}});
    }
    return Test::writeFile(dir + QStringLiteral("/server.json"), QJsonDocument(QJsonObject{{QStringLiteral("spaces"), spaces}}).toJson());
}

bool makeServerFiles(const QString &root, int folders, int files)
{
    for (int i = 0; i < folders; ++i) {
        for (int f = 0; f < files; ++f) {
            // A directory takes a hundred files: file 250 becomes d02/f0250.txt.
            const QString dir = QStringLiteral("%1/%2/d%3").arg(root, spaceFolder(i)).arg(f / 100, 2, 10, QLatin1Char('0'));
            // Only the first file of each hundred has a directory to create; the other 99 find it
            // there.
            if (f % 100 == 0 && !QDir().mkpath(dir)) {
                return false;
            }
            // The number makes the contents differ between files as long as a folder has fewer
            // than 100000 of them: file 250 of folder 3 holds "300250" twenty times.
            if (!Test::writeFile(QStringLiteral("%1/f%2.txt").arg(dir).arg(f, 4, 10, QLatin1Char('0')), QByteArray::number(i * 100000 + f).repeated(20))) {
                return false;
            }
        }
    }
    return true;
}

// The account with tokens and the server's capabilities, connected.
AccountStatePtr connectAccount(Test::TestServer &server)
{
    auto account = AccountManager::createAccount(accountUuid);
    account->setUrl(server.url());
    const auto tokens = server.issueTokens();
    // The tokens are in place before the account connects.
    account->setCredentials(new HttpCredentialsGui(tokens.value(QStringLiteral("access_token")).toString(), tokens.value(QStringLiteral("refresh_token")).toString()));
    return Test::connectAccountState(account);
}

// Starts syncing and waits until every folder has finished one run; the number of runs that did not succeed.
int runAllOnce(FolderMan &folderMan, int timeoutMs)
{
    int finished = 0;
    int failed = 0;
    for (auto *folder : folderMan.folders()) {
        // Connected before syncing is enabled, so that no early finish is missed. Each connection
        // fires once, so a folder that runs again is not counted twice and the count can't pass
        // the number of folders.
        QObject::connect(folder, &Folder::syncFinished, folder, [&finished, &failed](const SyncResult &result) {
            ++finished;
            failed += result.status() == SyncResult::Success ? 0 : 1;
        }, Qt::SingleShotConnection);
    }
    folderMan.setSyncEnabled(true);
    const auto count = folderMan.folders().size();
    // The wait runs the event loop, which the runs need to get on. Without folders it ends at once
    // with 0 failures.
    if (!QTest::qWaitFor([&] { return finished == count; }, timeoutMs)) {
        // A timeout gives -1, which the callers print as the number of failed runs and treat as a
        // failure, as it is not 0.
        return -1;
    }
    return failed;
}
}

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while the application object is created, so this has to come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bench::quietLogsUnlessAsked();
    const QStringList args = app.arguments();
    if (args.size() < 3 || (args.at(1) != QLatin1String("prepare") && args.at(1) != QLatin1String("measure"))) {
        std::fprintf(stderr, "usage: bench_folderman prepare DIR FOLDERS FILES | measure DIR\n");
        return 2;
    }
    const bool prepare = args.at(1) == QLatin1String("prepare");
    // Made absolute because the folders' local paths are built from it and have to hold for a
    // later process started elsewhere.
    const QString dir = QDir(args.at(2)).absolutePath();
    const int folders = args.value(3, QStringLiteral("50")).toInt();
    const int files = args.value(4, QStringLiteral("2000")).toInt();

    // Runs before the server starts, as its options name the configuration file written here.
    if (prepare && (!writeServerConfig(dir, folders) || !makeServerFiles(dir + QStringLiteral("/server"), folders, files))) {
        std::fprintf(stderr, "could not write the server's files below %s\n", qPrintable(dir));
        return 1;
    }
    // Set before the account and the folder manager are created.
    ConfigFile::setConfDir(dir + QStringLiteral("/config"));
    Account::setCommonCacheDirectory(dir + QStringLiteral("/cache"));
    Test::TestServer::Options options;
    options.root = dir + QStringLiteral("/server");
    options.configFile = dir + QStringLiteral("/server.json");
    Test::TestServer server(options);
    if (!server.isRunning()) {
        std::fprintf(stderr, "the test server did not start: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    const auto accountState = connectAccount(server);
    if (!accountState) {
        std::fprintf(stderr, "the account did not connect\n");
        return 1;
    }

    if (prepare) {
        auto folderMan = FolderMan::createInstance();
        QObject::connect(accountState.data(), &AccountState::isConnectedChanged, folderMan.get(), &FolderMan::slotIsConnectedChanged);
        for (int i = 0; i < folders; ++i) {
            FolderDefinition definition(accountUuid, server.davUrl(spaceId(i)), spaceId(i), QStringLiteral("Space %1").arg(i));
            definition.setLocalPath(QStringLiteral("%1/local/%2").arg(dir, spaceFolder(i)));
            QDir().mkpath(definition.localPath());
            // Each folder has to be ready before the next is added; the last one in the list is
            // taken for the one just added.
            if (!folderMan->addFolder(accountState, definition) || !QTest::qWaitFor([&] { return folderMan->folders().last()->isReady(); }, 10000)) {
                std::fprintf(stderr, "folder %d could not be added\n", i);
                return 1;
            }
        }
        // Adding the folders is left out of the printed time, which covers the runs alone.
        QElapsedTimer timer;
        timer.start();
        const int failed = runAllOnce(*folderMan, 3600 * 1000);
        std::printf("prepared %d folders of %d files in %.1f s (%d runs not successful)\n", folders, files, timer.elapsed() / 1000.0, failed);
        return failed == 0 ? 0 : 1;
    }

    // Read before the folder manager exists, so that what Qt, the account and the server object
    // hold can be told apart from its share.
    const long rssBefore = memoryKiB("VmRSS:");
    const long peakBefore = memoryKiB("VmHWM:");
    QElapsedTimer timer;
    timer.start();
    auto folderMan = FolderMan::createInstance();
    QObject::connect(accountState.data(), &AccountState::isConnectedChanged, folderMan.get(), &FolderMan::slotIsConnectedChanged);
    const auto loaded = folderMan->loadFolders();
    // Includes the creation of the folder manager, as the timer started before it.
    const qint64 loadMs = timer.elapsed();
    const int failed = runAllOnce(*folderMan, 600 * 1000);
    const qint64 totalMs = timer.elapsed();
    // VmHWM is the highest value of the whole process life, so it can't be lower than peakBefore
    // and equals it if the folders never needed more.
    const long peakAfter = memoryKiB("VmHWM:");
    std::printf("folders loaded: %lld in %lld ms\n", static_cast<long long>(loaded), static_cast<long long>(loadMs));
    std::printf("until every folder finished its first idle run: %.2f s (%d runs not successful)\n", totalMs / 1000.0, failed);
    std::printf("resident before the folder manager: %ld KiB (peak %ld KiB); peak at the end: %ld KiB\n", rssBefore, peakBefore, peakAfter);
    return failed == 0 ? 0 : 1;
}
