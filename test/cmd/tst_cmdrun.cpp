// The console program against the test server up to the sync: probe, capabilities, space list and choice,
// credentials, TLS and what each verbosity lets through.
#include "cmdprocess.h"

#include "support/testserver.h"

#include <QtNetwork/QTcpServer>
#include <QtTest/QtTest>

using namespace HVX::Test;

namespace {
// Fourteen characters, so the 15-wide first column of the listing puts one space before it.
// testListing builds the expected row with that space already written out.
const QString personalShortId = QStringLiteral("space:9b3f1224");
}

// Every test starts the real program as a process of its own and judges it from outside: exit
// code, standard output, standard error and what the server logged. One server serves the whole
// class, so a test that changes its configuration has to put it back; testTls alone starts a
// second one.
class TestCmdRun : public QObject
{
    Q_OBJECT

    CmdProcess::Result runCmd(const QStringList &arguments)
    {
        // A new CmdProcess for every call. Tests that change the environment, or need several runs
        // to share one, make their own instead of calling this helper.
        CmdProcess cmd;
        return cmd.run(arguments);
    }

private Q_SLOTS:
    // When this check fails Qt Test runs none of the test functions, so a server that did not
    // start gives one clear error instead of one per test.
    void initTestCase() { QVERIFY2(_server.isRunning(), qPrintable(_server.errorString())); }

    // Qt Test calls this before every test function and again before each data row. Faults added
    // with "times": "always" would otherwise still be active in the next row.
    void init()
    {
        QVERIFY(_server.reset());
        QVERIFY(_server.clearFaults());
    }

    void testListing()
    {
        // Without a space argument the program has nothing to synchronise: it prints the table and
        // exits with 0.
        const auto result = runCmd(CmdProcess::syncArguments(_server.url().toString()));
        QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
        // Both text columns are right-aligned, the first to 15 and the second to 20 characters:
        // "Demo Project" has 12, so 8 spaces of padding follow the separator's own space.
        const QStringList expected{
            QStringLiteral("Listing spaces:"),
            QStringLiteral("       Short ID |          DisplayName | ID"),
            QStringLiteral("--------------- | -------------------- | --------------------"),
            QStringLiteral(" %1 |             Personal | %2").arg(personalShortId, TestServer::personalSpaceId),
            QStringLiteral(" space:a0c712b3 |         Demo Project | %1").arg(TestServer::projectSpaceId),
            QStringLiteral(" space:aa431255 |               Shares | %1").arg(TestServer::sharesSpaceId),
        };
        // Comparing the whole list also fixes the order of the spaces and rules out extra lines.
        // SkipEmptyParts drops the empty piece behind the last newline.
        QCOMPARE(result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
        // The console shows no pictures of spaces and fetches none.
        for (const auto &entry : _server.requestLog()) {
            // The log holds the path of a request, not the full URL, which is why a prefix test is
            // enough.
            QVERIFY2(!entry.toObject().value(QLatin1String("url")).toString().startsWith(QLatin1String("/space-images/")), "a space picture was fetched");
        }
        // Silent by default: no library lines.
        QVERIFY2(!result.err.contains(QStringLiteral("[ info")), qPrintable(result.err));
    }

    // One cache folder per server and user, whatever the number of runs.
    void testAccountCacheFolders()
    {
        // One object for all the runs: the folders are counted in the cache home of its
        // environment, so the runs have to share that environment.
        CmdProcess cmd;
        const QString cacheHome = cmd.environment().value(QStringLiteral("XDG_CACHE_HOME"));
        QVERIFY(!cacheHome.isEmpty());
        // Counts the folders whose direct parent is called "accounts", at whatever depth, so the
        // test does not depend on the path between the cache home and them. The tree is read anew
        // on each call.
        const auto accountFolders = [&cacheHome] {
            QStringList folders;
            QDirIterator it(cacheHome, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo info(it.next());
                if (info.dir().dirName() == QLatin1String("accounts")) {
                    folders.append(info.fileName());
                }
            }
            return folders;
        };
        for (int run = 0; run < 3; ++run) {
            const auto result = cmd.run(CmdProcess::syncArguments(_server.url().toString()));
            QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
        }
        // Three runs of the same user on the same server leave one folder; a folder per run would
        // give 3 here.
        QCOMPARE(accountFolders().size(), 1);

        // The outcome of this run is not checked. What matters is that a second user name on the
        // same server raises the count from 1 to 2.
        cmd.run({QStringLiteral("--user"), QStringLiteral("bob"), QStringLiteral("--token"), QStringLiteral("other"), _server.url().toString()});
        QCOMPARE(accountFolders().size(), 2);
    }

    // The option wins over the variable; user and password in the URL are never used.
    void testCredentialSources()
    {
        CmdProcess cmd;
        // syncArguments passes the right token as an option. If the variable won, the server would
        // see this wrong one and the header comparison below would fail.
        cmd.environment().insert(QStringLiteral("VELTARO_TOKEN"), QStringLiteral("wrong-token"));
        QUrl url = _server.url();
        url.setUserName(QStringLiteral("bob"));
        url.setPassword(QStringLiteral("bobs-password"));
        // The loop below judges every entry of the log, so requests from before this run must not
        // be in it.
        QVERIFY(_server.clearRequestLog());
        const auto result = cmd.run(CmdProcess::syncArguments(url.toString()));
        QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
        const QJsonArray log = _server.requestLog();
        // Guards the loop: with an empty log it would check nothing and the test would pass.
        QVERIFY(log.size() >= 3);
        for (const auto &entry : log) {
            const auto headers = entry.toObject().value(QLatin1String("headers")).toObject();
            // Holds from the first request on, so bob from the URL is not tried even once before
            // the user given as an option.
            QCOMPARE(headers.value(QLatin1String("authorization")).toString().toUtf8(), TestServer::basicAuthorization());
        }
        // The program quotes the server URL in some of its messages, which is how a password
        // inside the URL could reach the output.
        QVERIFY(!result.err.contains(QStringLiteral("bobs-password")) && !result.out.contains(QStringLiteral("bobs-password")));
    }

    // Spells the arguments out because syncArguments would supply the right token; this also
    // exercises the short forms -u and -t.
    void testWrongToken()
    {
        CmdProcess cmd;
        const auto result = cmd.run({QStringLiteral("-u"), TestServer::user, QStringLiteral("-t"), QStringLiteral("wrong-token"), _server.url().toString()});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(QStringLiteral("Fatal: Authentication failed please verify your credentials")), qPrintable(result.describe()));
        QVERIFY(!result.out.contains(QStringLiteral("Listing spaces:")));
    }

    // A row sets either a fault or a configuration and leaves the other object empty;
    // testServerFailures applies the one that is not. With "times" set to "always" a repeated
    // request meets the same failure, so a retry cannot hide it.
    void testServerFailures_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QJsonObject>("config");
        QTest::addColumn<QString>("expected");
        const QJsonObject none;
        QTest::newRow("status.php fails") << QJsonObject{{"method", "GET"}, {"path", "^/status\\.php$"}, {"status", 500}, {"times", "always"}} << none
                                          << QStringLiteral("Fatal: The server at \"%1\" did not answer as expected: ").arg(_server.url().toString());
        QTest::newRow("status.php without installed") << QJsonObject{{"method", "GET"}, {"path", "^/status\\.php$"}, {"status", 200}, {"body", "{}"}, {"times", "always"}}
                                                      << none
                                                      << QStringLiteral("Fatal: The server at \"%1\" did not answer as expected: Did not receive expected reply from server")
                                                             .arg(_server.url().toString());
        QTest::newRow("capabilities fail") << QJsonObject{{"method", "GET"}, {"path", "capabilities"}, {"status", 503}, {"times", "always"}} << none
                                           << QStringLiteral("Critical: Error connecting to server");
        // Here the server answers normally, but its status carries a null productversion. The run
        // has to end on what the answer says, not on a failed request.
        QTest::newRow("unsupported server") << QJsonObject() << QJsonObject{{"status", QJsonObject{{"productversion", QJsonValue::Null}}}}
                                            << QStringLiteral("Critical: Error unsupported server");
        // The spaces manager alone would list the drives again every 30 seconds, for ever.
        const QString drives = QStringLiteral("^/graph/v1\\.0/me/drives$");
        // The server URL ends with a slash, so "%1graph" becomes a complete address without
        // another separator.
        QTest::newRow("drives fail") << QJsonObject{{"method", "GET"}, {"path", drives}, {"status", 500}, {"times", "always"}} << none
                                     << QStringLiteral("Critical: The spaces cannot be listed: Server replied \"500 Internal Server Error\" to \"GET %1graph/v1.0/me/drives\"")
                                            .arg(_server.url().toString());
        // Unlike the probe, the list of spaces treats permanent and temporary redirects alike.
        // Nothing has to listen at the target: the expected message names the redirect itself, not
        // a failed connection to it.
        for (const int status : {301, 302}) {
            QTest::addRow("drives redirected with %d", status)
                << QJsonObject{{"method", "GET"}, {"path", drives}, {"status", status}, {"headers", QJsonObject{{"Location", "http://127.0.0.1:1/elsewhere"}}}, {"times", "always"}}
                << none << QStringLiteral("Critical: The server redirects the list of spaces (HTTP %1) to http://127.0.0.1:1/elsewhere").arg(status);
        }
        // Valid JSON of the wrong shape: "value" is a number where an array is expected. It must
        // not be taken for an account without spaces.
        QTest::newRow("drives unreadable") << QJsonObject{{"method", "GET"}, {"path", drives}, {"status", 200}, {"body", "{\"value\": 1}"}, {"times", "always"}}
                                           << none << QStringLiteral("Critical: The list of spaces cannot be read: the answer holds no list of drives");
    }

    void testServerFailures()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QJsonObject, config);
        QFETCH(QString, expected);
        if (!fault.isEmpty()) {
            QVERIFY(_server.addFault(fault) >= 0);
        }
        if (!config.isEmpty()) {
            QVERIFY(_server.configure(config));
        }
        const auto result = runCmd(CmdProcess::syncArguments(_server.url().toString()));
        // The configuration goes back before the first comparison, because a failing QCOMPARE or
        // QVERIFY returns at once and would leave the shared server unsupported for the tests that
        // follow.
        if (!config.isEmpty()) {
            QVERIFY(_server.configure(QJsonObject{{"status", QJsonObject{{"productversion", "4.0.0"}}}}));
        }
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(expected), qPrintable(result.describe()));
        // The table header must not appear either, or a failure would look like an empty listing.
        QVERIFY(!result.out.contains(QStringLiteral("Listing spaces:")));
    }

    // The token never follows the probe to another origin. After a permanent move the run keeps talking to
    // the URL it was given; a temporary move ends it.
    void testProbeRedirectedElsewhere_data()
    {
        // The status alone decides the outcome: 301 and 308 are permanent and the run goes on, 302
        // and 307 are temporary and it fails.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("permanent");
        QTest::newRow("301") << 301 << true;
        QTest::newRow("308") << 308 << true;
        QTest::newRow("302") << 302 << false;
        QTest::newRow("307") << 307 << false;
    }

    void testProbeRedirectedElsewhere()
    {
        QFETCH(int, status);
        QFETCH(bool, permanent);
        const QUrl other = _server.otherOrigin();
        QVERIFY(other.isValid());
        // The target keeps the file name status.php and changes only the origin, so the redirected
        // probe could be answered there as usual.
        QVERIFY(_server.addFault({{"path", "^/status\\.php$"}, {"status", status},
                    {"headers", QJsonObject{{"Location", other.resolved(QUrl(QStringLiteral("status.php"))).toString()}}}})
            > 0);
        const auto result = runCmd(CmdProcess::syncArguments(_server.url().toString()));

        const QJsonArray atOther = _server.requestsAt(other);
        // Exactly one request arrives at the other origin, the probe that followed the redirect. A
        // second one would mean that the program had moved there.
        QCOMPARE(atOther.size(), 1);
        QCOMPARE(atOther[0].toObject().value(QLatin1String("url")).toString(), QStringLiteral("/status.php"));
        QVERIFY(!atOther[0].toObject().value(QLatin1String("headers")).toObject().contains(QLatin1String("authorization")));
        if (permanent) {
            QVERIFY2(result.exitCode == 0 && result.out.startsWith(QLatin1String("Listing spaces:")), qPrintable(result.describe()));
            const QJsonArray atAccount = _server.requestsAt(_server.url());
            // More than the probe has to reach the original address, which shows that the run
            // continued there; all of these requests carry the credentials.
            QVERIFY(atAccount.size() >= 3);
            for (const auto &entry : atAccount) {
                QCOMPARE(entry.toObject().value(QLatin1String("headers")).toObject().value(QLatin1String("authorization")).toString().toUtf8(),
                    TestServer::basicAuthorization());
            }
        } else {
            QCOMPARE(result.exitCode, 1);
            QVERIFY2(result.err.contains(QStringLiteral("Fatal: The server at \"%1\" did not answer as expected: Illegal redirect by server").arg(_server.url().toString())),
                qPrintable(result.describe()));
            // The one request is the probe that got the redirect, so after a temporary move
            // nothing more is sent to the account's address.
            QCOMPARE(_server.requestsAt(_server.url()).size(), 1);
        }
    }

    // A server that refuses the connection is not a name that did not resolve.
    void testUnreachableServer_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        // A port that was free a moment ago: nothing listens there.
        QTcpServer listener;
        // The system picks a free port. The listener is closed before the row is stored, so the
        // program later finds the port without a listener.
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(listener.serverPort());
        listener.close();
        QTest::newRow("refused") << refused << QStringLiteral("Fatal: Could not connect to \"%1\": Connection refused").arg(refused);
        // The name is reserved never to resolve.
        const QString unknown = QStringLiteral("http://no-such-host.invalid/");
        QTest::newRow("unknown name") << unknown << QStringLiteral("Fatal: Failed to resolve \"%1\": Host no-such-host.invalid not found").arg(unknown);
    }

    void testUnreachableServer()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        const auto result = runCmd(CmdProcess::syncArguments(url));
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(expected), qPrintable(result.describe()));
        // The specific message has to stand alone, without a general "Error:" line beside it.
        QVERIFY2(!result.err.contains(QStringLiteral("Error:")), qPrintable(result.err));
    }

    void testNoMatchingSpace_data()
    {
        QTest::addColumn<QString>("argument");
        // One "$": looked up by id only, never by name.
        QTest::newRow("unknown id") << QStringLiteral("1284d238-aa92-42ce-bdc4-0b0000009157$00000000-0000-0000-0000-000000000000");
        // The demo space's name with "$" for the space: a single dollar makes the argument an id,
        // and no space has this one.
        QTest::newRow("name with one dollar") << QStringLiteral("Demo$Project");
        QTest::newRow("two dollars compared with names") << QStringLiteral("a$b$c");
        // Short id and name comparisons are case-sensitive: this is the personal space's short id
        // but for its prefix, and "demo project" below is a real name but for its capitals.
        QTest::newRow("prefix in upper case") << QStringLiteral("SPACE:9b3f1224");
        QTest::newRow("unknown short id") << QStringLiteral("space:ffff");
        QTest::newRow("name differs in case") << QStringLiteral("demo project");
    }

    void testNoMatchingSpace()
    {
        QFETCH(QString, argument);
        const auto result = runCmd(CmdProcess::syncArguments(_server.url().toString(), argument));
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(QStringLiteral("Critical: No spaces found matching: \"%1\"").arg(argument)), qPrintable(result.describe()));
        // A failed choice still prints the table, so the user can pick from it. The listing goes
        // to standard output and the complaint to standard error.
        QVERIFY2(result.out.startsWith(QStringLiteral("Listing spaces:\n")) && result.out.contains(TestServer::projectSpaceId), qPrintable(result.describe()));
    }

    // Each level keeps what the one below it shows and adds one kind of line: library information
    // at 1, HTTP traffic at 2, debug messages at 3.
    void testVerbosity_data()
    {
        QTest::addColumn<QString>("verbosity");
        QTest::addColumn<bool>("libraryLines");
        QTest::addColumn<bool>("httpLines");
        QTest::addColumn<bool>("debugLines");
        QTest::newRow("0") << QStringLiteral("0") << false << false << false;
        QTest::newRow("1") << QStringLiteral("1") << true << false << false;
        QTest::newRow("2") << QStringLiteral("2") << true << true << false;
        QTest::newRow("3") << QStringLiteral("3") << true << true << true;
    }

    void testVerbosity()
    {
        QFETCH(QString, verbosity);
        QFETCH(bool, libraryLines);
        QFETCH(bool, httpLines);
        QFETCH(bool, debugLines);
        const auto result = runCmd(CmdProcess::syncArguments(_server.url().toString()) + QStringList{QStringLiteral("--verbose"), verbosity});
        QVERIFY2(result.exitCode == 0, qPrintable(result.describe()));
        // The listing reaches standard output at every level.
        QVERIFY(result.out.startsWith(QStringLiteral("Listing spaces:\n")));
        // This text is also the beginning of the httplogger line checked next. At level 1 it must
        // match through some other category, as the HTTP lines are still absent.
        QCOMPARE(result.err.contains(QStringLiteral("[ info sync.")), libraryLines);
        QCOMPARE(result.err.contains(QStringLiteral("[ info sync.httplogger ]")), httpLines);
        QCOMPARE(result.err.contains(QStringLiteral("[ debug sync.")), debugLines);
        // The program's own debug messages only when not silent.
        QCOMPARE(result.err.contains(QStringLiteral("Debug: Server capabilities")), libraryLines);
        // The token is a secret at every level, also in its Basic form.
        const QString basic = QString::fromLatin1(TestServer::basicAuthorization().mid(6));
        for (const QString &text : {result.out, result.err}) {
            QVERIFY(!text.contains(TestServer::appToken));
            QVERIFY(!text.contains(basic));
        }
    }

    // The self-signed certificate of the server is refused unless the option says to trust it.
    void testTls_data()
    {
        QTest::addColumn<bool>("trust");
        QTest::newRow("refused") << false;
        QTest::newRow("trusted") << true;
    }

    void testTls()
    {
        QFETCH(bool, trust);
        TestServer::Options options;
        options.tls = true;
        // A server of its own, as the shared one is started without TLS. It lives until the end of
        // this row.
        TestServer server(options);
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QStringList arguments = CmdProcess::syncArguments(server.url().toString());
        if (trust) {
            arguments.append(QStringLiteral("--trust"));
        }
        const auto result = runCmd(arguments);
        if (trust) {
            QVERIFY2(result.exitCode == 0 && result.out.startsWith(QStringLiteral("Listing spaces:")), qPrintable(result.describe()));
        } else {
            QCOMPARE(result.exitCode, 1);
            // startsWith makes the certificate error the very first output, with the details in
            // the next line; the hint about the option may come anywhere later.
            QVERIFY2(result.err.startsWith(QStringLiteral("Critical: SSL error encountered\nCritical: ")), qPrintable(result.describe()));
            QVERIFY(result.err.contains(QStringLiteral("Critical: If you trust the certificate and want to ignore the errors, use the --trust option.")));
        }
    }

private:
    TestServer _server;
};

// No test needs a display, so a QCoreApplication is enough. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCmdRun)
#include "tst_cmdrun.moc"
