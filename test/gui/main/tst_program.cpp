#include "support/gui/programaccount/programaccount.h"
#include "support/programprocess.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include "common/journal/syncjournaldb.h"
#include "configfile/configfile.h"
#include "folderdefinition/folderdefinition.h"
#include "navigationpane/navigationpanehelper.h"
#include "platform/registry.h"
#include "theme/theme.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringDecoder>
#include <QtNetwork/QLocalSocket>
#include <QtTest/QTest>

#include <csignal>

#include <unistd.h>

using namespace HVX;
using Test::ProgramProcess;

namespace {
const QString program = QStringLiteral("pelmordocs");

// The program's log: UTF-16 as the logger writes it.
QString readLog(const QString &path)
{
    auto decode = QStringDecoder(QStringDecoder::Utf16);
    return decode(Test::readFile(path));
}

// Files of a synchronised folder without the client's own ones.
QMap<QString, QByteArray> syncedTree(const QString &root)
{
    return Test::fileTree(root, {QStringLiteral(".sync_"), QStringLiteral(".VeltaroSync.log"), QStringLiteral("Desktop.ini")});
}

// The temporary folders of runs of the program in that temporary folder, by name.
QStringList runFolders(const QString &temp)
{
    return QDir(temp).entryList({Theme::instance()->appName() + QStringLiteral("-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

bool running(ProgramProcess &process)
{
    return process.process().state() != QProcess::NotRunning;
}
}

// The GUI program as users start it: headless, from a second start, and with "--cmd".
class TestProgram : public QObject
{
    Q_OBJECT

    // Waits until the program holds the single-instance guard and listens.
    static bool waitUntilListening(ProgramProcess &first)
    {
        const QString socketPath = first.folder("XDG_RUNTIME_DIR") + QLatin1Char('/') + Theme::instance()->appName() + QStringLiteral(".instance");
        // Only a listener takes the connection: a socket file left by a killed instance refuses it.
        auto listening = [&socketPath] {
            QLocalSocket socket;
            socket.connectToServer(socketPath);
            return socket.waitForConnected(1000);
        };
        return QTest::qWaitFor([&] { return !running(first) || listening(); }, 30000) && running(first);
    }

    // A second start with these arguments; its exit code.
    static int secondStart(const ProgramProcess &first, const QStringList &arguments)
    {
        auto second = first.another();
        const auto result = second->run(arguments, 60000);
        if (!result.finished) {
            qWarning() << "the second start did not end" << result.describe();
        }
        return result.exitCode;
    }

    static bool endsWithin(ProgramProcess &process, int ms) { return process.process().waitForFinished(ms); }

    // Alice's account on the server, with her personal space as the program's one folder in its home.
    static Test::ProgramAccount aliceAccount(const ProgramProcess &process, Test::TestServer &server)
    {
        Test::ProgramAccount account;
        account.serverUrl = server.url();
        account.refreshToken = server.issueTokens().value(u"refresh_token"_qs).toString();
        account.displayName = u"alice"_qs;
        account.syncRoot = process.folder("HOME") + QStringLiteral("/Pelmor Docs");
        account.spaceId = Test::TestServer::personalSpaceId;
        account.spaceDavUrl = server.davUrl(Test::TestServer::personalSpaceId);
        account.spaceName = u"Personal"_qs;
        account.localPath = account.syncRoot + QStringLiteral("/Personal");
        return account;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(QFileInfo(ProgramProcess::programPath(program)).isExecutable(), qPrintable(ProgramProcess::programPath(program))); }

    // Help, version and option errors end the start itself, before any instance is looked for.
    void startupOutcomes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::newRow("help") << QStringList{u"--help"_qs} << 0 << u"--logfile <filename>"_qs;
        QTest::newRow("version") << QStringList{u"--version"_qs} << 0 << u"Pelmor Docs"_qs;
        QTest::newRow("unknown") << QStringList{u"--bogus"_qs} << 1 << u"Unknown option 'bogus'"_qs;
        QTest::newRow("cmd in other case") << QStringList{u"--CMD"_qs} << 1 << u"Unknown option 'CMD'"_qs;
        QTest::newRow("cmd with a value") << QStringList{u"--cmd=x"_qs} << 1 << u"cmd"_qs;
        QTest::newRow("missing path") << QStringList{u"--ordivo-publish"_qs} << 1 << u"ordivo-publish"_qs;
    }

    void startupOutcomes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        ProgramProcess process(program);
        const auto result = process.run(arguments, 60000);
        QVERIFY2(result.finished && result.exitStatus == QProcess::NormalExit, qPrintable(result.describe()));
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(QString(result.out + result.err).contains(output), qPrintable(result.describe()));
        QVERIFY(QDir(process.folder("XDG_RUNTIME_DIR")).isEmpty());
    }

    // With a configuration and a stored token the program connects, syncs its folder and writes its Explorer
    // entry; second starts hand their arguments over and end, and only "quit" ends the running instance.
    void headlessRun()
    {
        auto server = std::make_unique<Test::TestServer>();
        QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
        QVERIFY(server->reset({{u"alice"_qs, {{u"notes.txt"_qs, "Shopping list\n"}, {u"Documents/"_qs, {}}, {u"Documents/q3.txt"_qs, "Quarterly\n"}}}}));

        ProgramProcess first(program);
        const auto account = aliceAccount(first, *server);
        const QUuid uuid = Test::writeProgramAccount(Test::programConfigDir(first.folder("XDG_DATA_HOME")), account);
        QVERIFY(!uuid.isNull());

        const QString log = first.folder("HOME") + QStringLiteral("/pelmordocs.log");
        first.start({u"--logfile"_qs, log, u"--logflush"_qs});
        QVERIFY2(waitUntilListening(first), qPrintable(first.collect().describe()));

        const QString space = server->spacePath(u"alice"_qs);
        const bool synced = QTest::qWaitFor([&] { return syncedTree(account.localPath) == syncedTree(space); }, 60000);
        QVERIFY2(synced, qPrintable(readLog(log).right(6000)));

        // The account's navigation-pane entry, pointing at its sync root.
        PlatformLayer::Registry::setDirectory(first.folder("XDG_CONFIG_HOME") + QStringLiteral("/veltaro-registry"));
        const QString clsid = NavigationPaneHelper::clsidForAccount(uuid);
        QCOMPARE(PlatformLayer::Registry::value(PlatformLayer::Registry::Hive::CurrentUser,
                     QStringLiteral("Software\\Classes\\CLSID\\%1\\Instance\\InitPropertyBag").arg(clsid), u"TargetFolderPath"_qs)
                     .toString(),
            QDir::toNativeSeparators(QDir::cleanPath(account.syncRoot)));

        // A change on the server reaches the folder while the program runs.
        QVERIFY(!server->putRemoteFile(u"alice"_qs, u"Documents/remote.txt"_qs, "from elsewhere\n").isEmpty());
        QVERIFY2(QTest::qWaitFor([&] { return Test::readFile(account.localPath + QStringLiteral("/Documents/remote.txt")) == "from elsewhere\n"; }, 90000),
            qPrintable(readLog(log).right(6000)));

        // Second starts that must not end the running instance.
        QCOMPARE(secondStart(first, {}), 0);
        QCOMPARE(secondStart(first, {u"-s"_qs}), 0);
        QCOMPARE(secondStart(first, {u"x|--quit"_qs}), 0);
        QCOMPARE(secondStart(first, {u"--logdebug"_qs, u"--quitter"_qs}), 1);
        QCOMPARE(secondStart(first, {u"--help"_qs, u"-q"_qs}), 0);
        QVERIFY(!endsWithin(first, 2000));
        QVERIFY(readLog(log).contains(u"x|--quit"_qs));

        // The console hand-over does not ask the running instance.
        auto cmd = first.another();
        const auto version = cmd->run({u"--cmd"_qs, u"--version"_qs}, 60000);
        QCOMPARE(version.exitCode, 0);
        QVERIFY(running(first));

        QCOMPARE(secondStart(first, {u"-q"_qs}), 0);
        QVERIFY2(endsWithin(first, 60000), qPrintable(readLog(log).right(3000)));
        QCOMPARE(first.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.process().exitCode(), 0);
        // What the run leaves: the account and the folder, and the entry, for the next start.
        QVERIFY(readLog(log).contains(u"Saved all account settings"_qs));
        QVERIFY(PlatformLayer::Registry::keyExists(
            PlatformLayer::Registry::Hive::CurrentUser, NavigationPaneHelper::entryListKey() + QLatin1Char('\\') + clsid));
    }

    // A quit while the first discovery still lists tens of thousands of local files ends the program: nothing the
    // run holds is left for the end of the Qt application object.
    void quitDuringLongDiscovery_data()
    {
        QTest::addColumn<bool>("terminated");
        QTest::addColumn<bool>("tenFolders");
        QTest::newRow("second start with -q") << false << false;
        QTest::newRow("SIGTERM") << true << false;
        // Each folder a sync folder of its own, all queued behind the one that runs.
        QTest::newRow("ten folders, second start with -q") << false << true;
    }

    void quitDuringLongDiscovery()
    {
        QFETCH(bool, terminated);
        QFETCH(bool, tenFolders);
        auto server = std::make_unique<Test::TestServer>();
        QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
        QVERIFY(server->reset({{u"alice"_qs, {{u"notes.txt"_qs, "Shopping list\n"}}}}));

        ProgramProcess first(program);
        const auto account = aliceAccount(first, *server);
        // 50,000 files not yet synced, in a few folders, so that listings are under way when the quit comes.
        for (int folder = 0; folder < 10; ++folder) {
            const QString path = account.localPath + QStringLiteral("/folder%1").arg(folder);
            QVERIFY(QDir().mkpath(path));
            for (int file = 0; file < 5000; ++file) {
                QVERIFY(!Test::writeFile(path, QStringLiteral("file%1.txt").arg(file), "local\n").isEmpty());
            }
        }
        QVERIFY(!Test::writeProgramAccount(Test::programConfigDir(first.folder("XDG_DATA_HOME")), account).isNull());
        if (tenFolders) {
            auto settings = ConfigFile::makeQSettings();
            settings.beginReadArray(u"Folders"_qs);
            settings.setArrayIndex(0);
            const FolderDefinition written = FolderDefinition::load(settings);
            settings.endArray();
            settings.beginWriteArray(u"Folders"_qs, 10);
            for (int folder = 0; folder < 10; ++folder) {
                settings.setArrayIndex(folder);
                FolderDefinition definition = written;
                definition.setLocalPath(account.localPath + QStringLiteral("/folder%1").arg(folder));
                definition.journalPath = SyncJournalDb::makeDbName(definition.localPath(), QStringLiteral("journal"));
                FolderDefinition::save(settings, definition);
            }
            settings.endArray();
        }

        const QString log = first.folder("HOME") + QStringLiteral("/pelmordocs.log");
        first.start({u"--logfile"_qs, log, u"--logflush"_qs});
        QVERIFY2(waitUntilListening(first), qPrintable(first.collect().describe()));
        QVERIFY2(QTest::qWaitFor([&] { return readLog(log).contains(u"#### Discovery start"_qs); }, 60000), qPrintable(readLog(log).right(6000)));

        if (terminated) {
            QCOMPARE(::kill(static_cast<pid_t>(first.process().processId()), SIGTERM), 0);
        } else {
            QCOMPARE(secondStart(first, {u"-q"_qs}), 0);
        }
        QVERIFY2(endsWithin(first, 30000), qPrintable(readLog(log).right(3000)));
        QCOMPARE(first.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.process().exitCode(), 0);
        // The quit came while discovery ran.
        QVERIFY2(!readLog(log).contains(u"#### Discovery end"_qs), qPrintable(readLog(log).right(3000)));
    }

    // A first start with "quit" runs; a killed instance leaves no guard behind, and the next start removes the
    // temporary folder that it left. Folders of live runs, of other users and of unknown origin stay.
    void killedInstance()
    {
        ProgramProcess first(program);
        const QString temp = first.folder("HOME") + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(temp));
        first.environment().insert(u"TMPDIR"_qs, temp);
        // A run of another session of the same user: a guard of its own, the same temporary folder.
        ProgramProcess live(program);
        live.environment().insert(u"TMPDIR"_qs, temp);
        live.start({});
        QVERIFY2(waitUntilListening(live), qPrintable(live.collect().describe()));
        const QStringList liveFolders = runFolders(temp);
        QCOMPARE(liveFolders.size(), 1);

        first.start({u"--quit"_qs});
        QVERIFY2(waitUntilListening(first), qPrintable(first.collect().describe()));
        QVERIFY(!endsWithin(first, 1000));
        ::kill(static_cast<pid_t>(first.process().processId()), SIGKILL);
        QVERIFY(endsWithin(first, 10000));
        QStringList killedFolders = runFolders(temp);
        killedFolders.removeOne(liveFolders.first());
        QCOMPARE(killedFolders.size(), 1);

        // A folder without a run's lock may be anybody's; a dead run's folder of another user is not this user's.
        QVERIFY(QDir(temp).mkdir(u"PelmorDocs-nolock"_qs));
        QStringList kept = liveFolders + QStringList{u"PelmorDocs-nolock"_qs};
        if (::getuid() == 0) {
            const QString othersFolder = temp + QStringLiteral("/PelmorDocs-nobody");
            QVERIFY(QDir().mkdir(othersFolder));
            const QDir killed(temp + QLatin1Char('/') + killedFolders.first());
            for (const auto &file : killed.entryList(QDir::Files | QDir::Hidden)) {
                QVERIFY(QFile::copy(killed.filePath(file), othersFolder + QLatin1Char('/') + file));
            }
            QCOMPARE(::chown(QFile::encodeName(othersFolder).constData(), 65534, 65534), 0);
            kept.append(u"PelmorDocs-nobody"_qs);
        }

        auto next = first.another();
        next->start({});
        QVERIFY2(waitUntilListening(*next), qPrintable(next->collect().describe()));
        QStringList after = runFolders(temp);
        for (const auto &folder : std::as_const(kept)) {
            QVERIFY2(after.removeOne(folder), qPrintable(folder));
        }
        // The new run's own folder alone besides those.
        QCOMPARE(after.size(), 1);
        QVERIFY(!after.contains(killedFolders.first()));

        QCOMPARE(secondStart(*next, {u"-q"_qs}), 0);
        QVERIFY(endsWithin(*next, 60000));
        QCOMPARE(next->process().exitCode(), 0);
        QCOMPARE(secondStart(live, {u"-q"_qs}), 0);
        QVERIFY(endsWithin(live, 60000));
        // A run that ends takes its folder with it.
        kept.removeFirst();
        kept.sort();
        QCOMPARE(runFolders(temp), kept);
    }

    // "--cmd" runs the console program beside the GUI program with the rest of the arguments unchanged, waits for
    // Enter and ends with its exit code; one that is missing or ends abnormally gives a failure.
    void consoleHandOver_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::newRow("arguments unchanged") << u"printf '[%s]' \"$@\""_qs << QStringList{u"-s"_qs, u"a b"_qs, u"x|y"_qs, u"--cmd"_qs} << 0
                                             << u"[-s][a b][x|y][--cmd]Press enter to close"_qs;
        QTest::newRow("none") << u"echo \"$#\""_qs << QStringList() << 0 << u"0\nPress enter to close"_qs;
        QTest::newRow("exit code") << u"exit 7"_qs << QStringList() << 7 << u"Press enter to close"_qs;
        QTest::newRow("crash") << u"kill -SEGV $$"_qs << QStringList() << 1 << u"Press enter to close"_qs;
        QTest::newRow("missing") << QString() << QStringList() << 1 << u"Failed to start"_qs;
    }

    void consoleHandOver()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, output);

        // A copy of the program with a console program of the test's own beside it.
        ProgramProcess process(program);
        const QString folder = process.folder("HOME") + QStringLiteral("/bin");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(ProgramProcess::programPath(program), folder + QStringLiteral("/pelmordocs")));
        if (!script.isEmpty()) {
            QVERIFY(!Test::writeFile(folder, u"pelmordocscmd"_qs, "#!/bin/sh\n" + script.toUtf8() + "\n").isEmpty());
            QVERIFY(QFile::setPermissions(folder + QStringLiteral("/pelmordocscmd"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        process.setProgramPath(folder + QStringLiteral("/pelmordocs"));
        process.environment().insert(u"LD_LIBRARY_PATH"_qs, QFileInfo(ProgramProcess::programPath(program)).path());

        const auto result = process.run(QStringList{u"--cmd"_qs} + arguments, 60000);
        QVERIFY2(result.finished && result.exitStatus == QProcess::NormalExit, qPrintable(result.describe()));
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.out.contains(output), qPrintable(result.describe()));
        QVERIFY(result.out.endsWith(u"Press enter to close"_qs));
    }

    // The real console program, with its own failure.
    void realConsoleProgram()
    {
        ProgramProcess process(program);
        const auto failed = process.run({u"--cmd"_qs, u"--bogus"_qs}, 60000);
        QVERIFY2(failed.exitCode != 0 && failed.out.endsWith(u"Press enter to close"_qs), qPrintable(failed.describe()));
        const auto version = process.run({u"--cmd"_qs, u"--version"_qs}, 60000);
        QCOMPARE(version.exitCode, 0);
        QVERIFY2(version.out.startsWith(u"pelmordocscmd"_qs), qPrintable(version.describe()));
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
