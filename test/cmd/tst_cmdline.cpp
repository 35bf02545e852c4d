// The command line of the console program: every rejection with its message and exit code, help and version.
#include "cmdprocess.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using namespace HVX::Test;

class TestCmdLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(CmdProcess::programPath()).isExecutable(), qPrintable(CmdProcess::programPath()));
        QVERIFY(_dir.isValid());
    }

    void testRejections_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("envToken");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("unexpected");

        // Nothing listens on port 1: a run that got past parsing would report a failed lookup instead.
        const QString url = QStringLiteral("http://127.0.0.1:1/");
        const QString dir = _dir.path();
        const QStringList user{QStringLiteral("--user"), QStringLiteral("alice")};
        const QStringList auth = user + QStringList{QStringLiteral("--token"), QStringLiteral("t0k3n-secret")};

        QTest::newRow("no argument") << QStringList{} << QString() << 1 << QStringLiteral("Critical: Please specify server_url") << QString();
        QTest::newRow("unknown option") << (auth + QStringList{QStringLiteral("--bogus"), url}) << QString() << 1
                                        << QStringLiteral("Unknown option 'bogus'") << QString();
        QTest::newRow("missing option value") << (QStringList{url, QStringLiteral("--user")}) << QString() << 1
                                              << QStringLiteral("Missing value after '--user'") << QString();
        QTest::newRow("verbosity 4") << QStringList{QStringLiteral("--verbose"), QStringLiteral("4")} << QString() << 1
                                     << QStringLiteral("Critical: Verbosity 4 is not supported") << QStringLiteral("Please specify");
        QTest::newRow("verbosity -1") << QStringList{QStringLiteral("--verbose"), QStringLiteral("-1")} << QString() << 1
                                      << QStringLiteral("Critical: Verbosity -1 is not supported") << QStringLiteral("Please specify");
        QTest::newRow("verbosity not a number counts as 0")
            << QStringList{QStringLiteral("--verbose"), QStringLiteral("lots")} << QString() << 1 << QStringLiteral("Please specify server_url")
            << QStringLiteral("not supported");
        QTest::newRow("invalid url") << (auth + QStringList{QString()}) << QString() << 1 << QStringLiteral("Critical: Invalid url:  \"\"")
                                     << QStringLiteral("Could not connect");
        // A URL that does not parse as typed is not completed into another one, and its user info stays off
        // the console.
        QTest::newRow("url that does not parse") << (auth + QStringList{QStringLiteral("http://u:secret@[::1")}) << QString() << 1
                                                 << QStringLiteral("Critical: Invalid url:  \"http://[::1\"") << QStringLiteral("secret");
        QTest::newRow("blank in the host") << (auth + QStringList{QStringLiteral("https://u:secret@exa mple.com/dav")}) << QString() << 1
                                           << QStringLiteral("Critical: Invalid url:  \"https://exa mple.com/dav\"") << QStringLiteral("secret");
        QTest::newRow("user info without a scheme") << (auth + QStringList{QStringLiteral("alice:secret@cloud.example")}) << QString() << 1
                                                    << QStringLiteral("Critical: Invalid url:  \"cloud.example\"") << QStringLiteral("secret");
        QTest::newRow("scheme other than http") << (auth + QStringList{QStringLiteral("ftp://127.0.0.1:1/")}) << QString() << 1
                                                << QStringLiteral("Critical: Invalid url:  \"ftp://127.0.0.1:1/\"") << QStringLiteral("Could not connect");
        QTest::newRow("address without a scheme accepted") << (auth + QStringList{QStringLiteral("127.0.0.1:1/x")}) << QString() << 1
                                                           << QStringLiteral("Fatal: Could not connect to \"http://127.0.0.1:1/x\"") << QStringLiteral("Invalid url");
        QTest::newRow("source dir missing") << (auth + QStringList{url, QStringLiteral("space"), dir + QStringLiteral("/missing")}) << QString() << 1
                                            << QStringLiteral("Critical: Source dir \"%1/missing\" does not exist.").arg(dir) << QString();
        QTest::newRow("four positional arguments")
            << (auth + QStringList{url, QStringLiteral("space"), dir, QStringLiteral("extra")}) << QString() << 1
            << QStringLiteral("Critical: Unhandled arguments (\"extra\")\n") << QString();
        QTest::newRow("five positional arguments")
            << (auth + QStringList{url, QStringLiteral("space"), dir, QStringLiteral("extra"), QStringLiteral("more \"quoted\"")}) << QString() << 1
            << QStringLiteral("Critical: Unhandled arguments (\"extra\", \"more \\\"quoted\\\"\")\n") << QString();
        QTest::newRow("no token, no user: token first") << QStringList{url} << QString() << 1 << QStringLiteral("Critical: Token not set")
                                                        << QStringLiteral("Username not set");
        QTest::newRow("empty token option") << (user + QStringList{QStringLiteral("--token="), url}) << QString() << 1
                                            << QStringLiteral("Critical: Token not set") << QString();
        QTest::newRow("token from environment, no user") << QStringList{url} << QStringLiteral("env-secret") << 1
                                                         << QStringLiteral("Critical: Username not set") << QStringLiteral("Token not set");
        QTest::newRow("empty environment token") << (user + QStringList{url}) << QStringLiteral("") << 1 << QStringLiteral("Token not set")
                                                 << QString();
        // Past parsing: the probe of the closed port fails, which shows the options were accepted.
        QTest::newRow("token from environment accepted")
            << (user + QStringList{url}) << QStringLiteral("env-secret") << 1 << QStringLiteral("Fatal: Could not connect to \"http://127.0.0.1:1/\"")
            << QStringLiteral("env-secret");
        QTest::newRow("all options accepted")
            << (auth
                   + QStringList{QStringLiteral("--remote-folder"), QStringLiteral("sub"), QStringLiteral("--trust"), QStringLiteral("--non-interactive"),
                       QStringLiteral("--max-sync-retries"), QStringLiteral("0"), QStringLiteral("--upload-limit"), QStringLiteral("50"),
                       QStringLiteral("--download-limit"), QStringLiteral("200"), QStringLiteral("--sync-hidden-files"), QStringLiteral("--verbose"),
                       QStringLiteral("3"), url, QStringLiteral("space"), dir})
            << QString() << 1 << QStringLiteral("Could not connect") << QStringLiteral("t0k3n-secret");
        QTest::newRow("unreadable unsynced-folders file")
            << (auth + QStringList{QStringLiteral("--unsynced-folders"), dir + QStringLiteral("/none.txt"), url, QStringLiteral("space"), dir})
            << QString() << 1 << QStringLiteral("Critical: Cannot read unsyncedfolders file ' \"%1/none.txt\" ': ").arg(dir) << QString();
    }

    void testRejections()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, envToken);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        QFETCH(QString, unexpected);

        CmdProcess cmd;
        if (!envToken.isNull()) {
            cmd.environment().insert(QStringLiteral("VELTARO_TOKEN"), envToken);
        }
        const auto result = cmd.run(arguments);
        QVERIFY2(result.finished, qPrintable(result.describe()));
        QCOMPARE(result.exitStatus, QProcess::NormalExit);
        QVERIFY2(result.exitCode == exitCode, qPrintable(result.describe()));
        QVERIFY2(result.err.contains(expected), qPrintable(result.describe()));
        if (!unexpected.isEmpty()) {
            QVERIFY2(!result.err.contains(unexpected) && !result.out.contains(unexpected), qPrintable(result.describe()));
        }
    }

    // Every rejection of our own shows the help after the reason.
    void testRejectionShowsHelp()
    {
        CmdProcess cmd;
        const auto result = cmd.run({QStringLiteral("http://127.0.0.1:1/")});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.out.contains(QStringLiteral("pelmordocscmd version ")) && result.out.contains(QStringLiteral("command line client tool")),
            qPrintable(result.describe()));
        QVERIFY(result.out.contains(QStringLiteral("--max-sync-retries <n>")));
        // Hidden from the help.
        QVERIFY(!result.out.contains(QStringLiteral("--crash")));
    }

    void testHelpAndVersion_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("help") << QStringLiteral("--help") << QStringLiteral("Usage: ");
        QTest::newRow("short help") << QStringLiteral("-h") << QStringLiteral("server_url");
        QTest::newRow("version") << QStringLiteral("--version") << QStringLiteral("pelmordocscmd ");
    }

    void testHelpAndVersion()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        CmdProcess cmd;
        const auto result = cmd.run({option});
        QVERIFY2(result.exitCode == 0 && result.exitStatus == QProcess::NormalExit, qPrintable(result.describe()));
        QVERIFY2(result.out.startsWith(expected) || result.out.contains(expected), qPrintable(result.describe()));
    }

    // The version switch prints the theme's version text, which has more than one line.
    void testVersionText()
    {
        CmdProcess cmd;
        const auto result = cmd.run({QStringLiteral("--version")});
        QVERIFY2(result.out.contains(QStringLiteral("Qt 6.")), qPrintable(result.describe()));
    }

    // The crash comes before any request: the closed port is never asked.
    void testCrash()
    {
        CmdProcess cmd;
        const auto result = cmd.run({QStringLiteral("--crash"), QStringLiteral("-u"), QStringLiteral("alice"), QStringLiteral("-t"),
            QStringLiteral("secret"), QStringLiteral("http://127.0.0.1:1/")});
        QVERIFY(result.finished);
        QCOMPARE(result.exitStatus, QProcess::CrashExit);
        QVERIFY2(result.err.contains(QStringLiteral("Critical: We'll soon crash on purpose")), qPrintable(result.describe()));
        QVERIFY2(!result.err.contains(QStringLiteral("Could not connect")), qPrintable(result.describe()));
    }

private:
    QTemporaryDir _dir;
};

QTEST_GUILESS_MAIN(TestCmdLine)
#include "tst_cmdline.moc"
