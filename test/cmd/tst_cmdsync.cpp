// The console program synchronising a space of the test server end to end: down and up, compared with diff -r;
// changes of another WebDAV client; runs that are killed or meet a failing server and finish later.
#include "cmdprocess.h"
#include "cmdtrees.h"

#include "common/halsql/sqldatabase.h"
#include "common/halsql/sqlquery.h"
#include "support/readonlyfile.h"
#include "support/smallvolume.h"
#include "support/testserver.h"
#include "support/testutils.h"

#include <QtCore/QDirIterator>
#include <QtCore/QScopeGuard>
#include <QtTest/QtTest>

#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace HVX::Test;

namespace {
using namespace HVX::Test::CmdTrees;

// Size and content both depend on the index: f000.bin has 2000 bytes of "a", f027.bin 2027 bytes
// of "b". A file stored under another's name therefore shows up as a difference. The three-digit
// numbers let a fault pick a range with a pattern such as f00[0-5].
Tree manySmallFiles(int count)
{
    Tree tree;
    for (int i = 0; i < count; ++i) {
        tree.insert(QStringLiteral("batch/f%1.bin").arg(i, 3, 10, QLatin1Char('0')), QByteArray(2000 + i, char('a' + i % 26)));
    }
    return tree;
}
}

// Each test prepares the server's space and a local folder, runs the program one or more times and
// compares both sides on disk. The server is shared by all tests; the local folder is new for
// each, so no journal passes from one test to the next.
class TestCmdSync : public QObject
{
    Q_OBJECT

    CmdProcess::Result sync(const QString &localDir, const QStringList &extra = {}, const QString &space = QStringLiteral("Personal"))
    {
        // Each call is a separate process. A second call for the same folder finds the journal
        // that the first one left there, which is what the tests of repeated runs build on.
        CmdProcess cmd;
        return cmd.run(CmdProcess::syncArguments(_server.url().toString(), space, localDir) + extra);
    }

    // The folder on disk in which the server keeps the space, so results are compared directly and
    // not through another download.
    QString personal() const { return _server.spacePath(QStringLiteral("alice")); }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(_server.isRunning(), qPrintable(_server.errorString())); }

    void init()
    {
        // Faults from the previous test go first; the space then gets one fixed tree. It covers
        // nesting, an empty folder (the key with a trailing slash), names outside ASCII and
        // characters that need escaping in a URL. testUnsyncableLocalEntries relies on its five
        // top-level entries.
        QVERIFY(_server.clearFaults());
        QVERIFY(_server.reset({{QStringLiteral("alice"),
            {{QStringLiteral("top.txt"), "top level\n"}, {QStringLiteral("docs/readme.md"), "# Readme\n"},
                {QStringLiteral("docs/deep/deeper/data.bin"), QByteArray(100000, 'x')}, {QStringLiteral("empty/"), {}},
                {QStringLiteral("Ünïcödé ✓/naïve.txt"), "x"}, {QStringLiteral("with space & plus+.txt"), "a b c"}}}}));
        // Replacing the pointer destroys the previous QTemporaryDir, which removes that test's
        // folder with its journal.
        _local = std::make_unique<QTemporaryDir>();
        QVERIFY(_local->isValid());
    }

    void testFirstSyncDown()
    {
        const auto result = sync(_local->path());
        QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
        // The whole of standard output: with a space and a folder given, no listing is printed.
        QCOMPARE(result.out, QStringLiteral("Sync succeeded\n"));
        // An empty string means no difference. The journal checked next exists on the local side
        // alone and must not count as one.
        QCOMPARE(treeDifference(_local->path(), personal()), QString());
        QVERIFY(QFileInfo::exists(_local->filePath(QStringLiteral(".sync_journal.db"))));

        // A second run with nothing to do changes nothing.
        const auto again = sync(_local->path());
        QVERIFY2(again.exitCode == 0, qPrintable(again.describe()));
        QCOMPARE(treeDifference(_local->path(), personal()), QString());
    }

    void testFirstSyncUp()
    {
        // init() has filled the space, so it is emptied here; otherwise the run would download as
        // well and the comparison would prove less about uploads.
        QVERIFY(_server.reset({{QStringLiteral("alice"), {}}}));
        const Tree tree{{QStringLiteral("hello.txt"), "hello\n"}, {QStringLiteral("docs/random.bin"), QByteArray(300000, 'r')},
            {QStringLiteral("docs/deep/deeper/with space & plus+.txt"), "a b c"}, {QStringLiteral("Ünïcödé ✓/naïve.txt"), "x"},
            {QStringLiteral("empty.txt"), QByteArray()}};
        for (auto it = tree.cbegin(); it != tree.cend(); ++it) {
            QVERIFY(writeLocal(_local->path(), it.key(), it.value()));
        }
        // A folder without files cannot come from the loop, which writes files, so it is made
        // separately. It has to reach the server too.
        QVERIFY(QDir(_local->path()).mkpath(QStringLiteral("empty dir")));
        const auto result = sync(_local->path());
        QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
        QCOMPARE(treeDifference(_local->path(), personal()), QString());
    }

    // Changes that rclone, an independent WebDAV client, makes between two runs come down with the next one.
    void testChangesOfAnotherClient()
    {
        // Gives the folder a journal, so the later run has to recognise the changes as new on the
        // server instead of simply downloading everything.
        QVERIFY2(sync(_local->path()).exitCode == 0, "first sync");
        QTemporaryDir rcloneDir;
        QVERIFY(writeLocal(rcloneDir.path(), QStringLiteral("readme.md"), "# Readme, changed by rclone\n"));
        QVERIFY(writeLocal(rcloneDir.path(), QStringLiteral("new from rclone.txt"), "new\n"));

        // rclone takes a password in its configuration in its own obscured form, not as plain
        // text. The command prints that form with a newline, which trimmed() removes below.
        QProcess obscure;
        obscure.start(QStringLiteral("rclone"), {QStringLiteral("obscure"), TestServer::appToken});
        QVERIFY(obscure.waitForFinished(30000));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points to a file inside the temporary folder, so a configuration of the user running the
        // tests is not read. The variables that start with RCLONE_CONFIG_TS_ define the remote
        // "ts" used in the copy command.
        env.insert(QStringLiteral("RCLONE_CONFIG"), rcloneDir.filePath(QStringLiteral("rclone.conf")));
        env.insert(QStringLiteral("RCLONE_CONFIG_TS_TYPE"), QStringLiteral("webdav"));
        env.insert(QStringLiteral("RCLONE_CONFIG_TS_VENDOR"), QStringLiteral("other"));
        env.insert(QStringLiteral("RCLONE_CONFIG_TS_URL"), _server.davUrl(TestServer::personalSpaceId).toString());
        env.insert(QStringLiteral("RCLONE_CONFIG_TS_USER"), TestServer::user);
        env.insert(QStringLiteral("RCLONE_CONFIG_TS_PASS"), QString::fromLatin1(obscure.readAllStandardOutput().trimmed()));
        QProcess rclone;
        rclone.setProcessEnvironment(env);
        // "copy" adds and replaces but deletes nothing, so docs/deep stays on the server. The
        // exclusion keeps a configuration file that rclone may write into the source folder out of
        // the space.
        rclone.start(QStringLiteral("rclone"), {QStringLiteral("copy"), QStringLiteral("--exclude"), QStringLiteral("rclone.conf"), rcloneDir.path(),
                                                   QStringLiteral("ts:docs")});
        QVERIFY(rclone.waitForFinished(60000));
        QVERIFY2(rclone.exitCode() == 0, rclone.readAllStandardError().constData());

        const auto result = sync(_local->path());
        QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
        QCOMPARE(treeDifference(_local->path(), personal()), QString());
        // Equal trees alone would also result if the old local file had been uploaded over the
        // change. The content shows which direction won.
        QCOMPARE(HVX::Test::readFile(_local->filePath(QStringLiteral("docs/readme.md"))), QByteArray("# Readme, changed by rclone\n"));
    }

    void testLocalChangeGoesUp()
    {
        QVERIFY2(sync(_local->path()).exitCode == 0, "first sync");
        // Modification times of one second apart at least.
        QTest::qSleep(1100);
        QVERIFY(writeLocal(_local->path(), QStringLiteral("top.txt"), "top level, changed here\n"));
        QVERIFY(writeLocal(_local->path(), QStringLiteral("docs/new here.txt"), "new\n"));
        const auto result = sync(_local->path());
        QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
        QCOMPARE(treeDifference(_local->path(), personal()), QString());
        // Read from the server's side: a run that restored the old version locally would pass the
        // comparison above and fail here.
        QCOMPARE(HVX::Test::readFile(personal() + QStringLiteral("/top.txt")), QByteArray("top level, changed here\n"));
    }

    // Killed in the middle of the downloads, the next run finishes: nothing lost, nothing twice.
    // The drives listing puts the space's WebDAV URL on another origin: the token does not go there, and
    // nothing is synchronised.
    void testWebDavUrlElsewhere()
    {
        const QUrl other = _server.otherOrigin();
        QVERIFY(other.isValid());
        // Changes the WebDAV addresses that the server announces in its listing of drives; the
        // program itself is still given the usual URL.
        QVERIFY(_server.configure({{QStringLiteral("urlBases"), QJsonObject{{QStringLiteral("webDav"), other.toString()}}}}));
        const auto result = sync(_local->path());
        // Put back directly after the run and before any check, since a failing check returns from
        // the function and the shared server would keep the foreign address.
        QVERIFY(_server.configure({{QStringLiteral("urlBases"), QJsonObject()}}));
        QCOMPARE(result.exitCode, 1);
        const QJsonArray atOther = _server.requestsAt(other);
        // The program does ask the other origin; without this check the loop over its requests
        // could pass by having nothing to look at.
        QVERIFY2(!atOther.isEmpty(), qPrintable(result.describe()));
        QCOMPARE(atOther[0].toObject().value(QLatin1String("method")).toString(), QStringLiteral("PROPFIND"));
        for (const auto &entry : atOther) {
            QVERIFY(!entry.toObject().value(QLatin1String("headers")).toObject().contains(QLatin1String("authorization")));
        }
        // The negative lookahead keeps every path that does not begin with .sync_journal, so the
        // journal and its side files may exist but no synchronised file may.
        QCOMPARE(filesBelow(_local->path()).filter(QRegularExpression(QStringLiteral("^(?!\\.sync_journal)"))), QStringList());
    }

    void testKilledRunFinishesLater()
    {
        QVERIFY(_server.reset({{QStringLiteral("alice"), manySmallFiles(40)}}));
        // Every download is held up by 400 ms, which stretches the run enough to be caught between
        // the first files and the last.
        QVERIFY(_server.addFault({{"method", "GET"}, {"path", "^/dav/spaces/.*/batch/f.*\\.bin$"}, {"stallMs", 400}, {"times", "always"}}) >= 0);
        CmdProcess cmd;
        cmd.start(CmdProcess::syncArguments(_server.url().toString(), QStringLiteral("Personal"), _local->path()));
        // Counts visible files only. Partial downloads have names that begin with a dot and are
        // not included, so at least four files are complete when the process is killed.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(_local->filePath(QStringLiteral("batch"))).entryList(QDir::Files).size() >= 4, 30000);
        ::kill(static_cast<pid_t>(cmd.process().processId()), SIGKILL);
        // SIGKILL cannot be handled, so the program had no chance to finish its journal or tidy
        // up. Waiting for its end keeps two processes from working on the same folder.
        QVERIFY(cmd.process().waitForFinished(10000));
        const int downloaded = QDir(_local->filePath(QStringLiteral("batch"))).entryList({QStringLiteral("f*.bin")}, QDir::Files).size();
        // If all 40 files were there the kill came too late, and the second run would have nothing
        // left to prove.
        QVERIFY2(downloaded < 40, "the run was not interrupted");
        QVERIFY(_server.clearFaults());

        const auto result = sync(_local->path());
        QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
        QCOMPARE(treeDifference(_local->path(), personal()), QString());
    }

    // A server that answers 503 for a while: the run fails, a later one finishes.
    void testUnavailableServerFinishesLater()
    {
        QVERIFY(_server.reset({{QStringLiteral("alice"), manySmallFiles(12)}}));
        // The pattern covers f000 to f005 and the fault is used up after six answers, while f006
        // to f011 are served normally. The first run thus fails in part, and later ones meet a
        // healthy server.
        QVERIFY(_server.addFault({{"method", "GET"}, {"path", "^/dav/spaces/.*/batch/f00[0-5]\\.bin$"}, {"status", 503}, {"times", 6}}) >= 0);
        const auto first = sync(_local->path());
        QVERIFY2(first.exitCode == 1 && first.err.contains(QStringLiteral("Warning: Failed to sync")), qPrintable(first.describe()));
        // The failed files must really be missing; otherwise the loop below would succeed without
        // any recovery.
        QVERIFY(!treeDifference(_local->path(), personal()).isEmpty());

        // Declared outside the loop so that the checks after it see the last attempt, whether it
        // succeeded or the twenty attempts ran out.
        CmdProcess::Result later;
        // Items that failed wait out their short blacklist time.
        for (int attempt = 0; attempt < 20; ++attempt) {
            later = sync(_local->path());
            // Exit code 0 alone does not end the loop; the trees have to match too. With a second
            // between attempts the loop allows about twenty seconds plus the runs themselves.
            if (later.exitCode == 0 && treeDifference(_local->path(), personal()).isEmpty()) {
                break;
            }
            QTest::qWait(1000);
        }
        QVERIFY2(later.exitCode == 0, qPrintable(later.describe()));
        QCOMPARE(treeDifference(_local->path(), personal()), QString());
        // Twelve files and no more: no partial download and no second copy stayed behind.
        QCOMPARE(filesBelow(_local->filePath(QStringLiteral("batch"))).size(), 12);
    }

    // A server that cuts every download after 1,000 bytes: each run ends at once with the failure. Queued
    // behind a cut answer on one connection, a request used to be lost and wait out the network time-out
    // (5 minutes) in about one run of fifty, so many short runs are tried; the full log keeps the timing in
    // which the loss showed.
    void testCutDownloadsEndTheRun()
    {
        Tree tree;
        for (int i = 0; i < 60; ++i) {
            // Sizes are spread from 3000 up to less than 60000 bytes: index 6 gives 59838 % 57000
            // = 2838, hence 5838 bytes. All are longer than the 1,000 bytes after which the server
            // cuts, so no download can complete.
            tree.insert(QStringLiteral("f%1.bin").arg(i, 3, 10, QLatin1Char('0')), QByteArray(3000 + (i * 9973) % 57000, char('a' + i % 26)));
        }
        QVERIFY(_server.reset({{QStringLiteral("alice"), tree}}));
        QVERIFY(_server.addFault({{"method", "GET"}, {"path", "^/dav/spaces/.*/f.*\\.bin$"}, {"dropAfterBytes", 1000}, {"times", "always"}}) >= 0);
        // At one loss in fifty, a hundred runs all miss it with a chance of 0.98 to the power of
        // 100, about 13 percent. A fresh folder for each run keeps journals and remembered
        // failures from changing what is requested.
        for (int run = 0; run < 100; ++run) {
            QTemporaryDir local;
            CmdProcess cmd;
            // The last argument limits the run to 20 seconds, far below the five-minute time-out.
            // A lost request therefore shows as an unfinished run and does not hold up the whole
            // test for minutes.
            const auto result = cmd.run(QStringList{QStringLiteral("--verbose"), QStringLiteral("3")} + CmdProcess::syncArguments(_server.url().toString(), QStringLiteral("Personal"), local.path()), 20000);
            QVERIFY2(result.finished, qPrintable(QStringLiteral("run %1 still waits after 20 s\n").arg(run) + result.describe()));
            // Ending quickly is not enough: the run has to report the failure and must not pass
            // for a success.
            QVERIFY2(result.exitCode == 1 && result.err.contains(QStringLiteral("Warning: Failed to sync")), qPrintable(result.describe()));
        }
    }

    // A run killed half way through a download leaves the partial file; the next run resumes it against a
    // server that ignores Range, whose whole-file answer replaces the partial file.
    void testResumeAgainstServerIgnoringRange()
    {
        QByteArray big(3000000, Qt::Uninitialized);
        for (int i = 0; i < big.size(); ++i) {
            // The bytes repeat every 251 positions, and 1,000,000 is not a multiple of 251: the
            // byte there is 245, while the file starts with 0. A whole-file answer written from
            // the resume position would therefore differ from the original.
            big[i] = char(i * 31 % 251);
        }
        QVERIFY(_server.reset({{QStringLiteral("alice"), {{QStringLiteral("big.bin"), big}}}}));
        const QString bigPath = QStringLiteral("^/dav/spaces/.*/big\\.bin$");
        // The server sends the first 1,000,000 of the 3,000,000 bytes and then falls silent, which
        // leaves a partial file of known length.
        QVERIFY(_server.addFault({{"method", "GET"}, {"path", bigPath}, {"stallAfterBytes", 1000000}}) > 0);
        CmdProcess cmd;
        cmd.start(CmdProcess::syncArguments(_server.url().toString(), QStringLiteral("Personal"), _local->path()));
        const auto partialFiles = [this] { return filesBelow(_local->path()).filter(QRegularExpression(QStringLiteral("^\\.big\\.bin\\.~"))); };
        // Waits until exactly the bytes sent before the stall are on disk; the resume position
        // checked at the end depends on this number. The size test comes first so that first() is
        // not called on an empty list.
        QTRY_VERIFY_WITH_TIMEOUT(partialFiles().size() == 1 && QFileInfo(_local->filePath(partialFiles().first())).size() == 1000000, 30000);
        ::kill(static_cast<pid_t>(cmd.process().processId()), SIGKILL);
        QVERIFY(cmd.process().waitForFinished(10000));
        // The stall has to go before the next fault is added for the same path, or the second run
        // could meet it again.
        QVERIFY(_server.clearFaults());

        QVERIFY(_server.addFault({{"method", "GET"}, {"path", bigPath}, {"ignoreRange", true}, {"times", "always"}}) > 0);
        // Remembers the last entry of the interrupted run. The log is read from this point later,
        // so the first download of the same file is not counted.
        const qint64 logStart = _server.requestLog().last().toObject().value(QLatin1String("seq")).toInteger();
        const auto result = sync(_local->path());
        QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
        QCOMPARE(treeDifference(_local->path(), personal()), QString());
        // The partial file has been turned into the finished one or removed; a leftover would be
        // found here even if big.bin is right.
        QCOMPARE(partialFiles(), QStringList());

        QJsonArray resumed;
        for (const auto &entry : _server.requestLog(logStart)) {
            if (entry.toObject().value(QLatin1String("method")).toString() == QLatin1String("GET")
                && entry.toObject().value(QLatin1String("url")).toString().endsWith(QLatin1String("/big.bin"))) {
                resumed.append(entry);
            }
        }
        // One download suffices: the program uses the whole-file answer it got and does not ask
        // again without the Range header.
        QCOMPARE(resumed.size(), 1);
        QCOMPARE(resumed[0].toObject().value(QLatin1String("headers")).toObject().value(QLatin1String("range")).toString(), QStringLiteral("bytes=1000000-"));
        // 200 and not 206 confirms that the server really ignored the range, so the case this test
        // is about did occur.
        QCOMPARE(resumed[0].toObject().value(QLatin1String("status")).toInt(), 200);
    }

    // The program stops restarting at the limit instead of waiting for ever; the last run succeeded.
    void testRestartLimit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("no restart") << 0;
        QTest::newRow("two restarts") << 2;
    }

    // The exit code stays 0 when the limit is reached, yet "Sync succeeded" is not printed; the
    // warning is what tells this outcome from a complete one.
    void testRestartLimit()
    {
        QFETCH(int, limit);
        // A locked file asks for another sync every time.
        QVERIFY(_server.addFault({{"method", "GET"}, {"path", "^/dav/spaces/.*/top\\.txt$"}, {"status", 423}, {"times", "always"}}) >= 0);
        // The messages about restarts are debug output of the program, which needs at least
        // verbosity 1.
        const auto result = sync(_local->path(), {QStringLiteral("--max-sync-retries"), QString::number(limit), QStringLiteral("--verbose"), QStringLiteral("1")});
        QVERIFY2(result.finished, qPrintable(result.describe()));
        QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
        // With a limit of 2 the messages numbered 1 and 2 must appear, number 3 must not, and the
        // warning carries 2. With 0 the loop is skipped and number 1 must be absent. The newline
        // after the number keeps 1 from matching 10.
        for (int i = 1; i <= limit; ++i) {
            QVERIFY2(result.err.contains(QStringLiteral("Debug: Restarting Sync, because another sync is needed %1\n").arg(i)), qPrintable(result.err));
        }
        QVERIFY(!result.err.contains(QStringLiteral("another sync is needed %1\n").arg(limit + 1)));
        QVERIFY2(result.err.contains(QStringLiteral("Warning: Another sync is needed, but not done because restart count is exceeded %1\n").arg(limit)),
            qPrintable(result.err));
        QVERIFY(!result.out.contains(QStringLiteral("Sync succeeded")));
    }

    // The same space is named in three ways, and all of them must lead to the same folder on the
    // server.
    void testSpaceChoice_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("id") << TestServer::projectSpaceId;
        QTest::newRow("short id") << QStringLiteral("space:a0c712b3");
        QTest::newRow("name") << QStringLiteral("Demo Project");
    }

    void testSpaceChoice()
    {
        QFETCH(QString, argument);
        // Only the project space gets content here, so a run that chose another space would not
        // bring plan.txt down.
        QVERIFY(_server.reset({{QStringLiteral("project"), {{QStringLiteral("plan.txt"), "the plan\n"}}}}));
        const auto result = sync(_local->path(), {}, argument);
        QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
        QCOMPARE(treeDifference(_local->path(), _server.spacePath(QStringLiteral("project"))), QString());
    }

    // Display names are the server's: a name with separators is listed and chosen as it stands.
    void testSpaceNameWithSeparators()
    {
        QTemporaryDir configDir;
        QFile config(configDir.filePath(QStringLiteral("config.json")));
        // Seven characters, as the doubled backslash is one: colon, slash and backslash would each
        // have a meaning in a path or URL if the name were used to build one.
        const QString name = QStringLiteral("A:B/C\\D");
        const QJsonObject space{{"id", "storage$odd"}, {"type", "project"}, {"name", name}, {"folder", "odd"}, {"members", QJsonArray{"alice"}}};
        QVERIFY(config.open(QIODevice::WriteOnly) && config.write(QJsonDocument(QJsonObject{{"spaces", QJsonArray{space}}}).toJson()) > 0);
        // Closing writes out what is still buffered; the server started next has to read a
        // complete file.
        config.close();
        TestServer::Options options;
        options.configFile = config.fileName();
        // The set of spaces comes from the configuration file given at the start, so the shared
        // server cannot be used.
        TestServer server(options);
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QVERIFY(server.reset({{QStringLiteral("odd"), {{QStringLiteral("inside.txt"), "inside\n"}}}}));

        CmdProcess lister;
        const auto listing = lister.run(CmdProcess::syncArguments(server.url().toString()));
        QVERIFY2(listing.exitCode == 0, qPrintable(listing.describe()));
        // arg(name, 20) pads the seven characters on the left with 13 spaces, as the table does
        // for every display name.
        QVERIFY2(listing.out.contains(QStringLiteral(" | %1 | storage$odd\n").arg(name, 20)), qPrintable(listing.describe()));

        CmdProcess cmd;
        const auto result = cmd.run(CmdProcess::syncArguments(server.url().toString(), name, _local->path()));
        QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
        QCOMPARE(treeDifference(_local->path(), server.spacePath(QStringLiteral("odd"))), QString());
    }

    // A space without a local folder is an error. The run starts in an empty directory so that any
    // fallback to the current one would leave visible files there.
    void testWithoutSourceDir()
    {
        CmdProcess cmd;
        QTemporaryDir workingDir;
        cmd.process().setWorkingDirectory(workingDir.path());
        const auto result = cmd.run(CmdProcess::syncArguments(_server.url().toString(), QStringLiteral("Personal")));
        // Nothing is made in the working directory.
        QCOMPARE(filesBelow(workingDir.path()), QStringList());
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(QStringLiteral("Warning: Sync error:")) && result.err.contains(QStringLiteral("Warning: Failed to sync")),
            qPrintable(result.describe()));
    }

    // Names that are not UTF-8 and a named pipe in place of a synced file are reported, each once in a run,
    // and left alone on both sides; the run syncs the rest and succeeds.
    void testUnsyncableLocalEntries()
    {
        // The journal has to know top.txt before the pipe takes its place; only then could the
        // program mistake the change for a deletion.
        QVERIFY2(sync(_local->path()).exitCode == 0, "first sync");
        // Builds paths as raw bytes, because a QString cannot carry these names unchanged. The
        // bytes 0xFE and 0xFF occur in no valid UTF-8 text.
        const auto at = [root = QByteArray(QFile::encodeName(_local->path()) + '/')](const char *name) { return QByteArray(root + name); };
        QVERIFY(::mkdir(at("dir\xfe").constData(), 0700) == 0);
        const QByteArray file = at("docs/f\xff.txt");
        // The temporary folder's removal reaches no name that is not UTF-8.
        const auto removeNames = qScopeGuard([&] {
            std::error_code ec;
            std::filesystem::remove_all(at("dir\xfe").toStdString(), ec);
            std::filesystem::remove(file.toStdString(), ec);
        });
        // Plain system calls again because of the name. The four bytes written are checked by size
        // after each run.
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0 && ::write(fd, "mine", 4) == 4 && ::close(fd) == 0);
        QVERIFY(QFile::remove(_local->filePath(QStringLiteral("top.txt"))));
        // The pipe takes the name of the file just removed, so to the program a known file has
        // changed its kind.
        QVERIFY(::mkfifo(at("top.txt").constData(), 0600) == 0);
        QVERIFY(writeLocal(_local->path(), QStringLiteral("docs/new here.txt"), "new\n"));

        const QStringList reasons{QStringLiteral("»dir\\xFE« cannot be synchronised: its name is not valid UTF-8."),
            QStringLiteral("»docs/f\\xFF.txt« cannot be synchronised: its name is not valid UTF-8."),
            QStringLiteral("Special files (named pipes, sockets, devices) are not supported in syncing.")};
        // The second round shows that the entries are reported again, and that having been skipped
        // once does not make them look deleted.
        for (int round = 0; round < 2; ++round) {
            const auto result = sync(_local->path());
            QVERIFY2(result.exitCode == 0 && result.out == QStringLiteral("Sync succeeded\n"), qPrintable(result.describe()));
            for (const QString &reason : reasons) {
                // As the log line quotes it.
                const QString quoted = QLatin1Char('"') + QString(reason).replace(QLatin1Char('\\'), QStringLiteral("\\\\")) + QLatin1Char('"');
                // The log doubles backslashes, so the text is escaped the same way before it is
                // counted. Searching with the quotation marks finds the complete reason, and
                // exactly one match means one report per run.
                QVERIFY2(result.err.count(quoted) == 1, qPrintable(quoted + QLatin1Char('\n') + result.err));
            }
            QVERIFY2(!result.err.contains(QStringLiteral("File Removed")), qPrintable(result.err));
            QCOMPARE(HVX::Test::readFile(personal() + QStringLiteral("/docs/new here.txt")), QByteArray("new\n"));
            // The server keeps the old content: the missing regular file was taken neither for a
            // deletion nor for a change.
            QCOMPARE(HVX::Test::readFile(personal() + QStringLiteral("/top.txt")), QByteArray("top level\n"));
            // The five entries that init() made. A sixth would be the folder with the invalid
            // name, uploaded in some form; in docs, likewise, two files are right: readme.md and
            // the new one.
            QCOMPARE(QDir(personal()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 5);
            QCOMPARE(QDir(personal() + QStringLiteral("/docs")).entryList(QDir::Files | QDir::Hidden).size(), 2);
            struct stat status{};
            // lstat looks at the entry itself without opening it. Opening a pipe for reading would
            // block until something writes to it.
            QVERIFY(::lstat(at("top.txt").constData(), &status) == 0 && S_ISFIFO(status.st_mode));
            QVERIFY(::lstat(file.constData(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 4);
            QVERIFY(::lstat(at("dir\xfe").constData(), &status) == 0 && S_ISDIR(status.st_mode));
        }
    }

    // Lines written with CR LF name the same folders: they are left out.
    void testUnsyncedFolders()
    {
        QTemporaryDir listDir;
        const QString list = listDir.filePath(QStringLiteral("unsynced.txt"));
        // A comment line, one folder and an empty line, all ending in CR LF. If the CR stayed part
        // of the name, "docs" would not match and the folder would come down.
        QVERIFY(writeLocal(listDir.path(), QStringLiteral("unsynced.txt"), "# not these\r\ndocs\r\n\r\n"));
        const auto result = sync(_local->path(), {QStringLiteral("--unsynced-folders"), list});
        QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
        QVERIFY(!QFileInfo::exists(_local->filePath(QStringLiteral("docs"))));
        QVERIFY(QFileInfo::exists(_local->filePath(QStringLiteral("top.txt"))));
        // Taken off the list, the folder comes down with the next run.
        QVERIFY(writeLocal(listDir.path(), QStringLiteral("unsynced.txt"), "other\n"));
        // The same folder and journal as before: the program has to notice the changed list and
        // fetch what it had left out earlier.
        const auto again = sync(_local->path(), {QStringLiteral("--unsynced-folders"), list});
        QVERIFY2(again.exitCode == 0, qPrintable(again.describe()));
        QCOMPARE(treeDifference(_local->path(), personal()), QString());
    }

    // An exclude list of the command line replaces the system list.
    void testExcludeList()
    {
        QTemporaryDir listDir;
        QVERIFY(writeLocal(listDir.path(), QStringLiteral("exclude.lst"), "*.md\n"));
        // The pattern removes readme.md but not its folder, so data.bin further down must still
        // arrive.
        const auto result = sync(_local->path(), {QStringLiteral("--exclude"), listDir.filePath(QStringLiteral("exclude.lst"))});
        QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
        QVERIFY(!QFileInfo::exists(_local->filePath(QStringLiteral("docs/readme.md"))));
        QVERIFY(QFileInfo::exists(_local->filePath(QStringLiteral("docs/deep/deeper/data.bin"))));

        // A list that cannot be read ends the run. Going on without it would synchronise files
        // that the user meant to exclude.
        const auto missing = sync(_local->path(), {QStringLiteral("--exclude"), listDir.filePath(QStringLiteral("missing.lst"))});
        QCOMPARE(missing.exitCode, 1);
        QVERIFY2(missing.err.contains(QStringLiteral("Critical: Cannot load system exclude list or list supplied via --exclude")), qPrintable(missing.describe()));
    }

    // A journal that is not the client's to use ends the run with the reason and leaves the file as it was;
    // none of it is a programming error, so no assertion is reported.
    void testJournalsThatAreNotOurs_data()
    {
        // An empty schema marks the row that needs a real journal; testJournalsThatAreNotOurs then
        // makes one with a normal run and write-protects it. The other rows create a database with
        // a foreign table.
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another program's metadata") << QByteArray("CREATE TABLE metadata(x)")
                                                    << QStringLiteral("The database is not a sync journal: its table \"metadata\" lacks the columns");
        QTest::newRow("another program's tables") << QByteArray("CREATE TABLE notes(text TEXT)")
                                                  << QStringLiteral("The database is not a sync journal: it has no table \"metadata\"");
        QTest::newRow("read-only journal") << QByteArray() << QStringLiteral("attempt to write a readonly database");
    }

    void testJournalsThatAreNotOurs()
    {
        QFETCH(QByteArray, schema);
        QFETCH(QString, reason);
        const QString journal = _local->filePath(QStringLiteral(".sync_journal.db"));
        if (schema.isEmpty()) {
            QVERIFY2(sync(_local->path()).exitCode == 0, "first sync");
        } else {
            // Database and query live in this block alone, so both are closed before the file's
            // bytes are read for the later comparison.
            HVX::SqlDatabase db;
            QVERIFY(db.openOrCreateReadWrite(journal));
            HVX::SqlQuery query(schema, db);
            QVERIFY(query.exec());
        }
        const QByteArray before = readFile(journal);
        // SQLite may leave its empty side files beside a read-only journal; nothing else may appear.
        const auto userFiles = [this] {
            auto files = filesBelow(_local->path());
            files.removeIf([](const QString &file) { return file.startsWith(QLatin1String(".sync_journal.db-")); });
            return files;
        };
        const auto files = userFiles();
        std::unique_ptr<ReadOnlyFile> readOnly;
        if (schema.isEmpty()) {
            readOnly = std::make_unique<ReadOnlyFile>(journal);
            // File permissions do not bind every process, root for instance, so the protection is
            // tested and the case skipped where it has no effect.
            if (!readOnly->isReadOnly()) {
                QSKIP("This machine cannot make a file read-only for this process");
            }
        }
        // At verbosity 0 library lines are not shown, so an assertion might go unseen and the
        // check for its absence would mean little.
        const auto result = sync(_local->path(), {QStringLiteral("--verbose"), QStringLiteral("1")});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(QStringLiteral("Critical: Cannot open the sync journal %1: %2").arg(journal, reason)), qPrintable(result.describe()));
        QVERIFY2(!result.err.contains(QStringLiteral("ASSERT")) && !result.err.contains(QStringLiteral("ENFORCE")), qPrintable(result.err));
        QVERIFY(!result.out.contains(QStringLiteral("Sync succeeded")));
        readOnly.reset();
        QCOMPARE(readFile(journal), before);
        // The same list as before the run: nothing was downloaded beside a journal that could not
        // be used.
        QCOMPARE(userFiles(), files);
    }

    void testJournalOnAFullDisk_data()
    {
        QTest::addColumn<bool>("syncedBefore");
        QTest::newRow("new journal") << false;
        QTest::newRow("synced before") << true;
    }

    // A full disk is named as such, and the run ends before anything is synchronised.
    void testJournalOnAFullDisk()
    {
        QFETCH(bool, syncedBefore);
        if (::geteuid() != 0) {
            QSKIP("mounting the small file system needs root");
        }
        const QString drive = _local->filePath(QStringLiteral("drive"));
        QVERIFY(QDir().mkpath(drive));
        // A volume of 16 MiB mounted inside the test's folder, so that filling it does not touch
        // the disk of the machine.
        SmallVolume volume(drive, 16 * 1024 * 1024);
        QVERIFY2(volume.isMounted(), strerror(errno));
        const QString local = drive + QStringLiteral("/Personal");
        if (syncedBefore) {
            // Synced elsewhere: a run on the volume would need more free space than it has.
            const QString elsewhere = _local->filePath(QStringLiteral("elsewhere"));
            QVERIFY(QDir().mkpath(elsewhere));
            const auto first = sync(elsewhere);
            QVERIFY2(first.exitCode == 0, qPrintable(first.describe()));
            std::error_code error;
            // The copy takes the journal along with the files, so the folder on the volume looks
            // like one that was synchronised before. It has to happen before the volume is filled.
            std::filesystem::copy(elsewhere.toStdString(), local.toStdString(), std::filesystem::copy_options::recursive, error);
            QVERIFY2(!error, error.message().c_str());
        } else {
            QVERIFY(QDir().mkpath(local));
        }
        // From here on no new data fits on the volume, which is the condition under which the
        // program has to open its journal.
        QVERIFY(volume.fill());
        // An empty journal file may be left where there was none.
        const auto userFiles = [&local] {
            // The prefix covers the journal itself as well as its side files, because an attempt
            // to create one may leave an empty file.
            auto files = filesBelow(local);
            files.removeIf([](const QString &file) { return file.startsWith(QLatin1String(".sync_journal.db")); });
            return files;
        };
        const auto files = userFiles();
        const QString journal = local + QStringLiteral("/.sync_journal.db");
        const QByteArray journalBefore = syncedBefore ? readFile(journal) : QByteArray();

        const auto result = sync(local);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(QStringLiteral("Critical: Cannot open the sync journal %1: the disk is full").arg(journal)), qPrintable(result.describe()));
        QVERIFY(!result.out.contains(QStringLiteral("Sync succeeded")));
        QCOMPARE(userFiles(), files);
        if (syncedBefore) {
            // An existing journal must survive byte for byte: once there is space again, the next
            // run depends on it.
            QCOMPARE(readFile(journal), journalBefore);
        }
    }

    void testTruncatedJournal_data()
    {
        QTest::addColumn<bool>("unsyncedFolders");
        QTest::newRow("all folders") << false;
        QTest::newRow("a folder left out") << true;
    }

    // A truncated journal is broken: it is kept aside, replaced, and the run goes on with a new one, which
    // leaves out the same folders.
    void testTruncatedJournal()
    {
        QFETCH(bool, unsyncedFolders);
        QTemporaryDir listDir;
        QStringList listOption;
        if (unsyncedFolders) {
            QVERIFY(writeLocal(listDir.path(), QStringLiteral("unsynced.txt"), "docs\n"));
            listOption = QStringList{QStringLiteral("--unsynced-folders"), listDir.filePath(QStringLiteral("unsynced.txt"))};
        }
        QVERIFY2(sync(_local->path(), listOption).exitCode == 0, "first sync");
        const QString journal = _local->filePath(QStringLiteral(".sync_journal.db"));
        // Cuts the file to half its length. The SQLite header at the start survives, so the file
        // still looks like a database but lacks pages that it refers to.
        QVERIFY(QFile::resize(journal, QFileInfo(journal).size() / 2));
        // Read after the cut and before the run, to be compared with the copy that the program
        // sets aside.
        const QByteArray broken = readFile(journal);
        const auto result = sync(_local->path(), QStringList{QStringLiteral("--verbose"), QStringLiteral("1")} + listOption);
        QVERIFY2(result.exitCode == 0 && result.out == QStringLiteral("Sync succeeded\n"), qPrintable(result.describe()));
        // Exactly one report: the new journal passes its check and the replacement does not repeat
        // within the run.
        QCOMPARE(result.err.count(QStringLiteral("Consistency check failed, broken db")), 1);
        const QStringList copies = QDir(_local->path()).entryList({QStringLiteral(".sync_journal.db.broken-*")}, QDir::Files | QDir::Hidden);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(_local->filePath(copies.first())), broken);
        // With a folder left out the two sides differ on purpose, so single files are checked in
        // place of the whole tree.
        if (unsyncedFolders) {
            QVERIFY(!QFileInfo::exists(_local->filePath(QStringLiteral("docs"))));
            QVERIFY(QFileInfo::exists(_local->filePath(QStringLiteral("top.txt"))));
        } else {
            QCOMPARE(treeDifference(_local->path(), personal()), QString());
        }
    }

    // Without the "off" plug-in beside the program there is nothing to sync with.
    void testMissingOffPlugin()
    {
        // Copying the executable alone into an empty folder separates it from the plug-ins that
        // lie beside the original.
        QTemporaryDir programDir;
        const QString program = programDir.filePath(QStringLiteral("pelmordocscmd"));
        QVERIFY(QFile::copy(CmdProcess::programPath(), program));
        // CmdProcess starts the program from its usual place, so the copy is run directly; the
        // CmdProcess object below just lends its environment.
        QProcess process;
        CmdProcess cmd;
        process.setProcessEnvironment(cmd.environment());
        process.start(program, CmdProcess::syncArguments(_server.url().toString(), QStringLiteral("Personal"), _local->path()));
        QVERIFY(process.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        // The program has to end by itself with an error code; a crash over the missing plug-in
        // would also give a code other than 0.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(err.contains(QStringLiteral("Critical: Could not load the virtual files plugin for the mode off")), qPrintable(err));
        // Nothing was written to the folder.
        QCOMPARE(filesBelow(_local->path()), QStringList());
    }

    // Another device's file arrives at the name of a new local file as its upload is sent: the server refuses
    // the upload, and the next run makes the conflict copy and succeeds.
    void testRefusedUploadResolvesInTheNextRun()
    {
        QVERIFY2(sync(_local->path()).exitCode == 0, "first sync");
        QVERIFY(writeLocal(_local->path(), QStringLiteral("both.txt"), "made here\n"));
        QFile made(_local->filePath(QStringLiteral("both.txt")));
        // setFileTime needs an open file. ReadWrite leaves the content as it was, whereas opening
        // for writing alone would truncate it.
        QVERIFY(made.open(QIODevice::ReadWrite));
        QVERIFY(made.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60), QFileDevice::FileModificationTime));
        made.close();
        const QJsonObject change{{"space", "alice"}, {"path", "both.txt"}, {"content", "made on the other device\n"}};
        // The change is tied to the POST with which the upload begins. By then the program has
        // already compared both sides and found the name free on the server, which a file placed
        // there earlier would not allow.
        QVERIFY(_server.addFault({{"method", "POST"}, {"path", "^/dav/spaces/"}, {"change", change}}) > 0);
        const auto refused = sync(_local->path());
        QVERIFY2(refused.exitCode == 1, qPrintable(refused.describe()));
        QVERIFY(_server.clearFaults());

        const auto next = sync(_local->path());
        QVERIFY2(next.exitCode == 0, qPrintable(next.describe()));
        // The server's version takes the plain name and the local one moves to the conflict copy,
        // so neither content is lost.
        QCOMPARE(readFile(_local->filePath(QStringLiteral("both.txt"))), QByteArray("made on the other device\n"));
        const QStringList copies = QDir(_local->path()).entryList({QStringLiteral("both (conflicted copy*")}, QDir::Files);
        // One copy and no more; resolving the conflict must not create a further one in the same
        // run.
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(_local->filePath(copies.first())), QByteArray("made here\n"));
    }

private:
    TestServer _server;
    // Held by pointer because a QTemporaryDir makes its folder in the constructor; init() needs a
    // new object for every test and data row.
    std::unique_ptr<QTemporaryDir> _local;
};

QTEST_GUILESS_MAIN(TestCmdSync)
#include "tst_cmdsync.moc"
