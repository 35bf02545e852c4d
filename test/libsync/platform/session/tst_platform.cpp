/*
 * Tests how the platform object sets up a program and how the end of a session shuts it down. For
 * each way to end, endOfSession starts this same executable with --session-child; main then runs
 * sessionChild instead of the tests. The child prints what it saw as key=value lines and writes a
 * log file, and the parent compares both with the expected values. A separate process is needed
 * because the scenario ends the application and its logger.
 */
#include "logger/logger.h"
#include "platform/session/platform.h"
#include "platform/session/sessionwatcher.h"
#include "theme/theme.h"

#include <QtCore/QProcess>
#include <QtCore/QStringDecoder>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkProxyFactory>
#include <QtQuickControls2/QQuickStyle>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

#include <csignal>
#include <cstdio>

using namespace HVX;

namespace {
// Flushes each line, so that what was printed still reaches the parent if the child dies later.
void print(const QString &key, const QString &value)
{
    fprintf(stdout, "%s=%s\n", qPrintable(key), qPrintable(value));
    fflush(stdout);
}

// Shared by both sides: the child delays this line, and the parent looks for it in the log.
const QString lastWatcherLine = QStringLiteral("WM_ENDSESSION successfully shut down");

// Set in sessionChild before the event loop runs; slowLastWatcherLine passes messages on to it.
QtMessageHandler loggerHandler = nullptr;

// The watcher's last line comes late: it still has to reach the log before the logger goes.
void slowLastWatcherLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The pause comes before the line is passed on. If the shutdown did not wait for the watcher,
    // the logger could be gone by then and the line would be missing from the log.
    if (message.startsWith(lastWatcherLine)) {
        QThread::msleep(500);
    }
    loggerHandler(type, context, message);
}

// The GUI program's use of the platform object and the logger, ended by the session or a plain quit. Prints
// what it saw.
int sessionChild(int argc, char **argv, const QByteArray &how, const QString &logFile)
{
    // The platform object is created before the application and given to it afterwards; the style
    // and OpenSSL values printed below are read after that.
    auto platform = Platform::create(Platform::Gui);
    auto app = std::make_unique<QApplication>(argc, argv);
    platform->setApplication(app.get());
    Logger::instance()->install();
    Logger::instance()->setLogFlush(true);
    Logger::instance()->setLogFile(logFile);
    // Returns the handler that was in place until now, so the logger has to be installed before
    // this line.
    loggerHandler = qInstallMessageHandler(slowLastWatcherLine);
    print(QStringLiteral("style"), QApplication::style()->name());
    print(QStringLiteral("quickstyle"), QQuickStyle::name());
    print(QStringLiteral("openssl"), qEnvironmentVariable("OPENSSL_CONF"));
    platform->startServices();
    // The repeated call must change nothing: endOfSession expects at most one "set" and one
    // "removed" in the history.
    platform->startServices();
    // Runs once the event loop has started; a quit() before exec() would have no effect.
    QTimer::singleShot(0, [&how] {
        if (how == "logoff") {
            SessionWatcher::endSession(SessionWatcher::EndSessionLogoff);
        } else if (how == "shutdown") {
            SessionWatcher::endSession(0);
        } else if (how == "cancelled") {
            // A shut-down that another program refused, then a log-off: only the second ends the run.
            SessionWatcher::endSession(0, false);
            SessionWatcher::endSession(SessionWatcher::EndSessionLogoff);
        } else if (how == "SIGHUP") {
            ::raise(SIGHUP);
        } else if (how == "quit") {
            QCoreApplication::quit();
        } else {
            ::raise(SIGTERM);
        }
    });
    const int result = app->exec();
    // The event loop has ended, the application object still exists: the end of the session is held. The watcher
    // registers a log-off's reason after asking to quit, so it may come just after the loop has ended.
    if (how == "logoff" || how == "SIGHUP" || how == "cancelled") {
        // Waits at most 1000 times 10 ms, so about ten seconds, and stops as soon as a reason is
        // there. The other ways to end expect no reason and skip the wait.
        for (int i = 0; i < 1000 && SessionWatcher::blockReason().isEmpty(); ++i) {
            QThread::msleep(10);
        }
    }
    print(QStringLiteral("held"), SessionWatcher::blockReason());
    // Read on both sides of app.reset(), to show that the watcher stops with the application
    // object and not before it.
    print(QStringLiteral("stopped before the application was gone"), SessionWatcher::hasStopped() ? QStringLiteral("yes") : QStringLiteral("no"));
    app.reset();
    print(QStringLiteral("stopped with the application"), SessionWatcher::hasStopped() ? QStringLiteral("yes") : QStringLiteral("no"));
    // Read after the application has gone, so that the removal of the reason is included.
    print(QStringLiteral("history"), SessionWatcher::blockReasonHistory().join(QLatin1Char('|')));
    print(QStringLiteral("class"), SessionWatcher::windowClassName());
    print(QStringLiteral("title"), SessionWatcher::windowTitle());
    print(QStringLiteral("icon"), SessionWatcher::windowHasIcon() ? QStringLiteral("yes") : QStringLiteral("no"));
    return result;
}
}

class TestPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void console()
    {
        // Both settings are cleared first, so the checks below can pass only if the platform
        // object has set them.
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        qunsetenv("OPENSSL_CONF");
        auto platform = Platform::create(Platform::Console);
        QCOMPARE(platform->type(), Platform::Console);
        QVERIFY(QNetworkProxyFactory::usesSystemConfiguration());
        // Differs from the Fusion style that the GUI child expects, so a change by setApplication
        // would show.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        platform->setApplication(QCoreApplication::instance());
        QCOMPARE(qEnvironmentVariable("OPENSSL_CONF"), QCoreApplication::applicationDirPath() + QStringLiteral("/openssl.cnf"));
        // Not a GUI application: the styles stay as they were.
        QCOMPARE(QQuickStyle::name(), QStringLiteral("Basic"));
        QVERIFY(!SessionWatcher::isStarted());
        // With no watcher started there is no session to end, and the call has to report false.
        QVERIFY(!SessionWatcher::endSession(SessionWatcher::EndSessionLogoff));
    }

    void endOfSession_data()
    {
        QTest::addColumn<QByteArray>("how");
        QTest::addColumn<bool>("sessionEnd");
        // True where a block reason must be held while the session ends. SIGHUP is expected to act
        // like a log-off and SIGTERM like a shut-down.
        QTest::addColumn<bool>("logOff");
        QTest::newRow("log-off") << QByteArray("logoff") << true << true;
        QTest::newRow("shut-down") << QByteArray("shutdown") << true << false;
        QTest::newRow("cancelled shut-down, then log-off") << QByteArray("cancelled") << true << true;
        QTest::newRow("SIGHUP") << QByteArray("SIGHUP") << true << true;
        QTest::newRow("SIGTERM") << QByteArray("SIGTERM") << true << false;
        QTest::newRow("quit") << QByteArray("quit") << false << false;
    }

    void endOfSession()
    {
        QFETCH(QByteArray, how);
        QFETCH(bool, sessionEnd);
        QFETCH(bool, logOff);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString logFile = dir.filePath(QStringLiteral("child.log"));
        QProcess child;
        // The three arguments match what main and sessionChild expect: the switch, the way to end
        // and the log file.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--session-child"), QString::fromLatin1(how), logFile});
        // Leaves ample room for the child's own wait of about ten seconds.
        QVERIFY(child.waitForFinished(60000));
        // A crash is told apart from a non-zero exit code and shown with the child's error output.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, child.readAllStandardError().constData());
        QCOMPARE(child.exitCode(), 0);
        QMap<QString, QString> seen;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            // Splits at the first equals sign, so a value may contain more of them. "held=" gives
            // an empty value, and a line without a key is skipped.
            const qsizetype eq = line.indexOf('=');
            if (eq > 0) {
                seen.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
            }
        }
        const QString reason = QStringLiteral("Shutting down %1").arg(Theme::instance()->appNameGUI());
        QCOMPARE(seen.value(QStringLiteral("style")), QStringLiteral("fusion"));
        QCOMPARE(seen.value(QStringLiteral("quickstyle")), QStringLiteral("Fusion"));
        QCOMPARE(seen.value(QStringLiteral("openssl")), QCoreApplication::applicationDirPath() + QStringLiteral("/openssl.cnf"));
        QCOMPARE(seen.value(QStringLiteral("held")), logOff ? reason : QString());
        QCOMPARE(seen.value(QStringLiteral("stopped before the application was gone")), QStringLiteral("no"));
        // The watcher is done, its last line logged, before the application object and the logger are gone.
        QCOMPARE(seen.value(QStringLiteral("stopped with the application")), QStringLiteral("yes"));
        QFile log(logFile);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log file is UTF-16; searched as raw bytes, it would not match the line.
        auto decode = QStringDecoder(QStringDecoder::Utf16);
        // Works in both directions: after a plain quit the line must be absent.
        QCOMPARE(QString(decode(log.readAll())).contains(lastWatcherLine), sessionEnd);
        // After a log-off the reason must have been set once and then removed, in this order;
        // otherwise none may ever have been set.
        QCOMPARE(seen.value(QStringLiteral("history")), logOff ? QStringLiteral("set: %1|removed").arg(reason) : QString());
        QCOMPARE(seen.value(QStringLiteral("class")), QStringLiteral("hvWindowMessageWatcher"));
        QCOMPARE(seen.value(QStringLiteral("title")), Theme::instance()->appNameGUI());
        QCOMPARE(seen.value(QStringLiteral("icon")), QStringLiteral("yes"));
    }
};

int main(int argc, char **argv)
{
    // Checked before the QCoreApplication below is made, since the child creates its own
    // QApplication and a process can hold only one application object. With the program name, the
    // child's call has four arguments.
    if (argc >= 4 && qstrcmp(argv[1], "--session-child") == 0) {
        return sessionChild(argc, argv, argv[2], QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform.moc"
