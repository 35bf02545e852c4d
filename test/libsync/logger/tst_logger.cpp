/*
 * Tests the process-wide Logger through what it leaves behind: log files, rotated archives, the
 * crash log, standard output and debugger output. The program is also its own helper: main() first
 * redirects everything into a temporary folder, then either acts as a child that crashes or
 * prints, or runs the tests, which start such children through runChild(). As all tests share one
 * Logger, cleanup() switches its outputs off after each of them and waits for background work.
 * Tests that change rules, limits or overrides put those back themselves.
 */
#include "common/asserts/asserts.h"
#include "gunzip.h"
#include "configfile/configfile.h"
#include "logger/logger.h"
#include "logger/privatepath.h"
#include "platform/debugconsole/debugconsole.h"
#include "platform/registry.h"
#include "theme/theme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThreadPool>
#include <QtTest/QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace HVX;

// The categories start at different levels so that a rule has a visible effect: lcTest logs
// everything, lcRules and lcEnvOff start at info, lcHttp at warning.
Q_LOGGING_CATEGORY(lcTest, "sync.tstlogger", QtDebugMsg)
Q_LOGGING_CATEGORY(lcRules, "sync.tstrules", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEnvOff, "sync.envoff", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHttp, "sync.httplogger", QtWarningMsg)

namespace {
const QString appName = QStringLiteral("tstlogapp");
// In bytes: 100 * 1024 * 1024. A log of exactly this size is still left alone, see
// rotationAtTheSizeBound().
constexpr qint64 maxLogSize = 104857600;

// Everything the process writes outside its temporary folders goes there instead: temporary files (the crash log
// and the temporary-folder log directory), the configuration and the registry. Children inherit it.
void isolate()
{
    QStandardPaths::setTestModeEnabled(true);
    // Only the first process finds the variable empty and creates the folder. A child inherits the
    // path and so writes where its parent looks. The static object removes the folder when the
    // parent ends; a child never owns one and cannot delete it under its parent.
    if (qEnvironmentVariableIsEmpty("HVX_TEST_ISOLATED")) {
        static QTemporaryDir root;
        qputenv("HVX_TEST_ISOLATED", root.path().toLocal8Bit());
    }
    const QString base = qEnvironmentVariable("HVX_TEST_ISOLATED");
    QDir(base).mkpath(QStringLiteral("tmp"));
    // QDir::tempPath() follows TMPDIR, so this must happen before anything asks for a temporary
    // path.
    qputenv("TMPDIR", (base + QStringLiteral("/tmp")).toLocal8Bit());
    PlatformLayer::Registry::setDirectory(base + QStringLiteral("/registry"));
    ConfigFile::setConfDir(base + QStringLiteral("/conf"));
}

// Log files are UTF-16, little endian, with a byte order mark. A file that cannot be opened gives
// an empty string, a missing mark gives a text that shows up in the failed comparison. The mark's
// two bytes are skipped and the rest halved into code units: 12 bytes give 5.
QString readLog(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray data = f.readAll();
    if (!data.startsWith("\xff\xfe")) {
        return QStringLiteral("<no UTF-16 byte order mark>");
    }
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(data.constData() + 2), (data.size() - 2) / 2);
}


// The first line of every output checked here: log files, the crash log and standard output.
QString header()
{
    return QStringLiteral("%1 %2\n").arg(Theme::instance()->aboutVersions(Theme::VersionFormat::OneLiner), appName);
}

// System and Hidden are included so that unexpected entries, such as dot files or dangling links,
// show up in the comparisons too.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

const QRegularExpression rotatedName(QStringLiteral("^tstlogapp-\\d{4}_\\d\\d\\.\\d\\d\\.\\d\\d\\.\\d{3}\\.log\\.gz$"));

// Child processes: the program run again with one of these as first argument.
int crashChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(appName);
    Logger::instance()->install();
    const int lines = QString::fromLocal8Bit(argv[2]).toInt();
    for (int i = 1; i < lines; ++i) {
        qCInfo(lcTest) << "line" << i;
    }
    // False for the counts the tests pass, so the process dies here with a fatal message, which
    // makes the logger write the crash log.
    HV_ENFORCE(lines < 0);
    return 0;
}

int stdoutChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(appName);
    Logger::instance()->install();
    // "-" stands for standard output instead of a file name.
    Logger::instance()->setLogFile(QStringLiteral("-"));
    qCWarning(lcTest) << "to standard output";
    return 0;
}
}

class TestLogger : public QObject
{
    Q_OBJECT

private:
    // Runs this program again as a child; returns its standard output.
    QByteArray runChild(const QStringList &arguments, QProcess::ExitStatus *status = nullptr)
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), arguments);
        // On a timeout or a failed start the result is empty and status is left as it was. Callers
        // that expect a crash therefore preset NormalExit, so that a child that never ran fails
        // their check.
        if (!child.waitForFinished(120000)) {
            return {};
        }
        if (status) {
            *status = child.exitStatus();
        }
        return child.readAllStandardOutput();
    }

    // Valid for parent and child alike, since both have the same TMPDIR and set the same
    // application name.
    QString crashLogPath() const { return QStringLiteral("%1/%2-crash.log").arg(QDir::tempPath(), appName); }

private Q_SLOTS:
    void initTestCase()
    {
        // The name becomes part of the header and of the log file names that the tests compare
        // with.
        QCoreApplication::setApplicationName(appName);
        Logger::instance()->install();
    }

    // Runs after every test and every data row, also when a check failed half-way. Waiting for the
    // thread pool keeps a compression started by one test from running on into the next.
    void cleanup()
    {
        Logger::instance()->setLogDir(QString());
        Logger::instance()->setLogFile(QString());
        Logger::instance()->setLogFlush(false);
        QThreadPool::globalInstance()->waitForDone();
    }

    void pattern()
    {
        // The function name is limited to debug messages by the if-debug part; lineFormat() checks
        // the lines that come out of this pattern.
        QCOMPARE(Logger::loggerPattern(),
            QStringLiteral("%{time yy-MM-dd hh:mm:ss:zzz} [ %{type} %{category} ]%{if-debug}\t[ %{function} ]%{endif}:\t%{message}"));
        QCOMPARE(Logger::loggerPattern().size(), 100);
    }

    void lineFormat()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("named.log"));
        Logger::instance()->setLogFile(path);
        QVERIFY(Logger::instance()->isLoggingToFile());
        qCDebug(lcTest) << "a debug line";
        qCWarning(lcTest) << "a warning line";
        // lcHttp starts at warning, so info messages pass only between addLogRule() and
        // removeLogRule().
        qCInfo(lcHttp) << "dropped while the category is off";
        Logger::instance()->addLogRule({QStringLiteral("sync.httplogger=true")});
        qCInfo(lcHttp) << "written once the rule is on";
        Logger::instance()->removeLogRule({QStringLiteral("sync.httplogger=true")});
        qCInfo(lcHttp) << "dropped again";
        // This test does not turn flushing on, so the file is closed before it is read; otherwise
        // lines could still sit in the buffer.
        Logger::instance()->setLogFile(QString());
        QVERIFY(!Logger::instance()->isLoggingToFile());

        const QString text = readLog(path);
        QVERIFY2(text.startsWith(header()), qPrintable(text));
        // The logger's own report of the rules it applies comes in between.
        QStringList lines;
        for (const QString &line : text.mid(header().size()).split(QLatin1Char('\n'))) {
            if (line.contains(QLatin1String(" sync."))) {
                lines.append(line);
            }
        }
        QVERIFY2(text.endsWith(QLatin1Char('\n')), qPrintable(text));
        QVERIFY(!text.contains(QLatin1String("dropped")));
        // Matches the pattern's "yy-MM-dd hh:mm:ss:zzz" and is put in for %1 in each expression
        // below.
        const QString time = QStringLiteral("\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d\\d\\d");
        const QStringList expected = {
            QStringLiteral("^%1 \\[ debug sync\\.tstlogger \\]\\t\\[ TestLogger::lineFormat \\]:\\ta debug line$"),
            QStringLiteral("^%1 \\[ warning sync\\.tstlogger \\]:\\ta warning line$"),
            QStringLiteral("^%1 \\[ info sync\\.httplogger \\]:\\twritten once the rule is on$"),
        };
        // Must come first: the loop uses the same index for both lists.
        QCOMPARE(lines.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QVERIFY2(QRegularExpression(expected.at(i).arg(time)).match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
        }
    }

    void debugRules()
    {
        Logger *log = Logger::instance();
        QVERIFY(!lcRules().isDebugEnabled());
        log->setLogDebug(true);
        QVERIFY(log->logDebug());
        QVERIFY(lcRules().isDebugEnabled());
        log->setLogDebug(false);
        QVERIFY(!log->logDebug());
        QVERIFY(!lcRules().isDebugEnabled());

        // A debug rule added by hand goes as well when debug logging is switched off.
        log->addLogRule({QStringLiteral("sync.*.debug=true")});
        QVERIFY(lcRules().isDebugEnabled());
        // Debug logging is already off at this point, so it is switched on first to make the call
        // that follows a real change. That change also takes the manual rule away.
        log->setLogDebug(true);
        log->setLogDebug(false);
        QVERIFY(!lcRules().isDebugEnabled());
    }

    void environmentRulesComeLast()
    {
        // main() set QT_LOGGING_RULES before the first rules were applied.
        Logger *log = Logger::instance();
        // Debug logging opens lcRules, but the rule from the environment is applied after it and
        // keeps lcEnvOff closed. That rule names only the debug level, so info still passes.
        log->setLogDebug(true);
        QVERIFY(lcRules().isDebugEnabled());
        QVERIFY(!lcEnvOff().isDebugEnabled());
        QVERIFY(lcEnvOff().isInfoEnabled());

        // Read once: a later change of the variable is not applied.
        qputenv("QT_LOGGING_RULES", "sync.tstrules.debug=false");
        // Switching off and on makes the logger apply its rules again. Had it read the variable
        // anew, lcRules would now be closed and lcEnvOff open. Children do not see the changed
        // value, as main() sets its own.
        log->setLogDebug(false);
        log->setLogDebug(true);
        QVERIFY(lcRules().isDebugEnabled());
        QVERIFY(!lcEnvOff().isDebugEnabled());
        log->setLogDebug(false);
    }

    void crashLog_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("three") << 3;
        QTest::newRow("more than the ring") << 25;
    }

    void crashLog()
    {
        QFETCH(int, lines);
        // A log left by an earlier row must not be taken for the one this child writes.
        QFile::remove(crashLogPath());
        QProcess::ExitStatus status = QProcess::NormalExit;
        runChild({QStringLiteral("--crash-child"), QString::number(lines)}, &status);
        QCOMPARE(status, QProcess::CrashExit);

        QFile f(crashLogPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY2(text.startsWith(header()), qPrintable(text));
        QStringList logged = text.mid(header().size()).split(QLatin1Char('\n'));
        // The text ends with a line break, so split() yields an empty last part; anything else
        // there would be an incomplete line.
        QCOMPARE(logged.takeLast(), QString());
        // The crash log holds no more than the last 20 messages.
        QCOMPARE(logged.size(), std::min(lines, 20));
        for (int i = 0; i < logged.size() - 1; ++i) {
            QVERIFY2(logged.at(i).endsWith(QStringLiteral(":\tline %1").arg(lines - logged.size() + 1 + i)), qPrintable(logged.at(i)));
        }
        QVERIFY2(logged.last().contains(QStringLiteral("[ fatal default ]:\tENFORCE: \"lines < 0\" in file ")), qPrintable(logged.last()));
        QFileInfo info(crashLogPath());
        // Log lines can hold private data, so neither the group nor others may read or write the
        // file.
        QCOMPARE(info.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup), QFileDevice::Permissions());
    }

    void crashLogRefusesPlantedFiles_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("link") << true;
        QTest::newRow("file of another user") << false;
    }

    void crashLogRefusesPlantedFiles()
    {
        QFETCH(bool, link);
        QTemporaryDir victimDir;
        const QString victim = victimDir.filePath(QStringLiteral("victim"));
        {
            QFile f(link ? victim : crashLogPath());
            // Clears the place for both rows: for the link, which cannot be created over an
            // existing file, and for a new file in the other row.
            QFile::remove(crashLogPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("precious");
        }
        if (link) {
            QVERIFY(QFile::link(victim, crashLogPath()));
        } else {
            // Giving a file to another user takes root rights, so this row fails at this check
            // without them.
            QCOMPARE(::chown(QFile::encodeName(crashLogPath()).constData(), 65534, 65534), 0);
        }
        QProcess::ExitStatus status = QProcess::NormalExit;
        runChild({QStringLiteral("--crash-child"), QStringLiteral("2")}, &status);
        // Being unable to write the crash log must not change how the process ends.
        QCOMPARE(status, QProcess::CrashExit);
        QFile f(link ? victim : crashLogPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The content is untouched: the child neither followed the link nor wrote into a file it
        // does not own.
        QCOMPARE(f.readAll(), QByteArray("precious"));
        QFile::remove(crashLogPath());
    }

    void standardOutput()
    {
        const QByteArray out = runChild({QStringLiteral("--stdout-child")});
        // Standard output gets UTF-8 with its byte order mark, unlike the UTF-16 of the log files.
        QVERIFY2(out.startsWith(QByteArray("\xef\xbb\xbf").append(header().toUtf8())), out.constData());
        QVERIFY2(out.endsWith(" ]:\tto standard output\n"), out.constData());
        // One line break ends the header, the other the single message.
        QCOMPARE(out.count('\n'), 2);
    }

    void rotationAtTheSizeBound()
    {
        QTemporaryDir dir;
        Logger *log = Logger::instance();
        // Needed for the arithmetic below: the size on disk has to be up to date after every
        // message.
        log->setLogFlush(true);
        log->setLogDir(dir.path());
        const QString current = dir.filePath(appName + QStringLiteral(".log"));
        QCOMPARE(filesIn(dir.path()), QStringList{appName + QStringLiteral(".log")});

        // Every warning line of this category has the same width around its message.
        const qint64 start = QFileInfo(current).size();
        qCWarning(lcTest).noquote() << "x";
        // The growth in bytes, halved to UTF-16 units, less the "x" and the line break. If the
        // line added 100 bytes, the prefix would be 50 - 2 = 48 units.
        const qint64 prefix = (QFileInfo(current).size() - start) / 2 - 2;
        // Size on disk of a line with a message of the given length; the 1 is the line break.
        const auto lineBytes = [prefix](qint64 message) { return 2 * (prefix + message + 1); };
        const QString big(1000000, QLatin1Char('a'));
        // Stops while more than one but no more than two big lines still fit, so there is always
        // room for the exact last line.
        while (maxLogSize - QFileInfo(current).size() > 2 * lineBytes(big.size())) {
            qCWarning(lcTest).noquote() << big;
        }
        // The message length that fills the file to the byte. With 3000000 bytes left and a prefix
        // of 48 it would be 1500000 - 48 - 1 = 1499951.
        const qint64 last = (maxLogSize - QFileInfo(current).size()) / 2 - prefix - 1;
        qCWarning(lcTest).noquote() << QString(last, QLatin1Char('b'));
        // Reaching the bound does not rotate yet, only going over it does.
        QCOMPARE(QFileInfo(current).size(), maxLogSize);
        QCOMPARE(filesIn(dir.path()), QStringList{appName + QStringLiteral(".log")});

        qCWarning(lcTest).noquote() << "over the bound";
        // The rotated log is compressed on the thread pool; before that is done the listing could
        // show the plain file.
        QThreadPool::globalInstance()->waitForDone();
        const QStringList files = filesIn(dir.path());
        QCOMPARE(files.size(), 2);
        QVERIFY2(rotatedName.match(files.at(0)).hasMatch(), qPrintable(files.join(QLatin1Char(','))));
        // The archive comes first in name order, since "-" sorts before ".".
        QCOMPARE(files.at(1), appName + QStringLiteral(".log"));
        QCOMPARE(readLog(current), header());

        const QByteArray old = gunzip(dir.filePath(files.at(0)));
        // The line that goes over the bound still lands in the old file, and rotation follows it.
        // "over the bound" has 14 characters; with its line break it makes the 30 bytes compared
        // next.
        QCOMPARE(old.size(), maxLogSize + lineBytes(14));
        QVERIFY(old.endsWith(QByteArray(reinterpret_cast<const char *>(u"over the bound\n"), 30)));
    }

    void setLogDirRotatesAndPrunes_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<int>("configured");
        QTest::addColumn<int>("requested");
        // Number of gzip files expected afterwards: the largest of 5, the configured and the
        // requested number, less one. So 0 and 3 give 4, 10 and 8 give 9, 6 and 8 give 7.
        QTest::addColumn<int>("compressedAfter");
        QTest::newRow("non-empty log is rotated") << QByteArray("old lines\n") << 0 << 0 << 4;
        QTest::newRow("empty log is reused") << QByteArray() << 0 << 0 << 4;
        QTest::newRow("request below five") << QByteArray() << 0 << 3 << 4;
        QTest::newRow("configured above request") << QByteArray() << 10 << 8 << 9;
        QTest::newRow("request above configured") << QByteArray() << 6 << 8 << 7;
    }

    void setLogDirRotatesAndPrunes()
    {
        QFETCH(QByteArray, existing);
        QFETCH(int, configured);
        QFETCH(int, requested);
        QFETCH(int, compressedAfter);
        // Both limits have to be in place before setLogDir(), which does the pruning.
        ConfigFile().setAutomaticDeleteOldLogs(configured);
        Logger::instance()->setMaxLogFiles(requested);

        Logger::instance()->setLogFlush(true);
        QTemporaryDir dir;
        const QString current = dir.filePath(appName + QStringLiteral(".log"));
        {
            // Opening creates the file even when there is nothing to write, which gives the rows
            // with an empty log their starting point.
            QFile f(current);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(existing);
        }
        // Older compressed logs, the newest first in time.
        const QDateTime now = QDateTime::currentDateTime();
        QStringList older;
        // Twelve are more than any row keeps, so each row has something to prune. Name and file
        // time agree, from one day old to twelve; the content plays no part.
        for (int i = 0; i < 12; ++i) {
            const QString name = dir.filePath(QStringLiteral("%1-%2.log.gz").arg(appName, now.addDays(-1 - i).toString(QStringLiteral("MMdd_hh.mm.ss.zzz"))));
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.setFileTime(now.addDays(-1 - i), QFileDevice::FileModificationTime);
            older.append(QFileInfo(name).fileName());
        }

        Logger::instance()->setLogDir(dir.path());
        QThreadPool::globalInstance()->waitForDone();
        QStringList files = filesIn(dir.path());
        QVERIFY(files.removeOne(appName + QStringLiteral(".log")));
        QCOMPARE(readLog(current), header());
        // A rotated log takes one of the places: with 4 allowed, only the three newest older ones
        // stay.
        QStringList expected = older.mid(0, compressedAfter - (existing.isEmpty() ? 0 : 1));
        if (!existing.isEmpty()) {
            // Today's date singles out the fresh archive, because the prepared ones start at
            // yesterday.
            const QStringList rotated = files.filter(QRegularExpression(QStringLiteral("^%1-%2").arg(appName, now.toString(QStringLiteral("MMdd")))));
            QCOMPARE(rotated.size(), 1);
            QCOMPARE(gunzip(dir.filePath(rotated.first())), existing);
            expected.append(rotated.first());
        }
        std::sort(files.begin(), files.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(files, expected);
        // The configuration and the logger outlive this test, so both limits go back to zero for
        // the tests that follow.
        ConfigFile().setAutomaticDeleteOldLogs(0);
        Logger::instance()->setMaxLogFiles(0);
    }

    void failedRenameKeepsTheLog()
    {
        QTemporaryDir dir;
        Logger *log = Logger::instance();
        log->setLogFlush(true);
        log->setLogDir(dir.path());
        qCWarning(lcTest) << "keep me";
        const QString current = dir.filePath(appName + QStringLiteral(".log"));
        // The rotated name is taken: the rename fails.
        const QFileInfo info(current);
        // Must pick the same time as the logger does when it builds the rotated name: the creation
        // time where the file system reports one, else the last change. Otherwise the folder would
        // stand under another name and the rename would succeed.
        const QDateTime born = info.birthTime().isValid() ? info.birthTime() : info.lastModified();
        const QString rotated = dir.filePath(QStringLiteral("%1-%2.log").arg(appName, born.toString(QStringLiteral("MMdd_hh.mm.ss.zzz"))));
        // A folder that is not empty cannot be replaced by renaming a file onto it.
        QVERIFY(QDir().mkpath(rotated + QStringLiteral("/occupied")));

        // Setting the same folder again makes the logger try to rotate, because the log already
        // has content.
        log->setLogDir(dir.path());
        qCWarning(lcTest) << "and go on";
        QThreadPool::globalInstance()->waitForDone();
        const QString text = readLog(current);
        QVERIFY2(text.contains(QStringLiteral("\tkeep me\n")), qPrintable(text));
        // The log has to be continued, not started afresh: the old line is still there and the new
        // one comes after it.
        QVERIFY2(text.indexOf(QStringLiteral("\tand go on\n")) > text.indexOf(QStringLiteral("\tkeep me\n")), qPrintable(text));
        QVERIFY(log->isLoggingToFile());
    }

    void temporaryFolderLogDir()
    {
        Logger *log = Logger::instance();
        const QString path = log->temporaryFolderLogDirPath();
        QCOMPARE(path, QDir::tempPath() + QStringLiteral("/%1-logdir").arg(appName));
        // The folder must not exist yet, which is why tests that create something at this path
        // remove it again.
        QVERIFY(!QFileInfo::exists(path));

        // Nothing happens while it is not in use.
        log->setLogFlush(true);
        log->disableTemporaryFolderLogDir();
        log->setupTemporaryFolderLogDir();
        QVERIFY(log->isLoggingToFile());
        // Setting up this folder turns debug logging on as well, and disabling it turns both off
        // again.
        QVERIFY(log->logDebug());
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::WriteGroup), QFileDevice::Permissions());
        qCWarning(lcTest) << "into the temporary folder";
        QVERIFY(readLog(path + QStringLiteral("/%1.log").arg(appName)).contains(QStringLiteral("\tinto the temporary folder\n")));

        log->disableTemporaryFolderLogDir();
        QVERIFY(!log->isLoggingToFile());
        QVERIFY(!log->logDebug());
        QVERIFY(QDir(path).removeRecursively());
    }

    void temporaryFolderLogDirRefusesPlantedFolders_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("link") << true;
        QTest::newRow("folder of another user") << false;
    }

    void temporaryFolderLogDirRefusesPlantedFolders()
    {
        QFETCH(bool, link);
        Logger *log = Logger::instance();
        const QString path = log->temporaryFolderLogDirPath();
        QTemporaryDir elsewhere;
        if (link) {
            // The link leads to an existing, writable folder, so only a check of the link itself
            // can make the logger refuse it.
            QVERIFY(QFile::link(elsewhere.path(), path));
        } else {
            QVERIFY(QDir().mkpath(path));
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }
        log->setupTemporaryFolderLogDir();
        QVERIFY(!log->isLoggingToFile());
        // A refused folder must leave the logger as it was, without debug logging switched on
        // half-way.
        QVERIFY(!log->logDebug());
        QVERIFY(filesIn(link ? elsewhere.path() : path).isEmpty());
        if (link) {
            // Removes the link only. Deleting recursively through the path could reach the folder
            // it points to.
            QVERIFY(QFile::remove(path));
        } else {
            QVERIFY(QDir(path).removeRecursively());
        }
    }

    void debuggerAndConsole()
    {
        QStringList received;
        // The receiver holds a reference to a local list. It is taken out before the first check,
        // since a failing check returns at once and would leave a dangling reference behind.
        DebugConsole::setDebuggerOutputReceiver([&received](const QString &line) { received.append(line); });
        DebugConsole::setDebuggerAttachedOverride(true);
        qCWarning(lcTest) << "to the debugger";
        DebugConsole::setDebuggerAttachedOverride(false);
        qCWarning(lcTest) << "not to the debugger";
        DebugConsole::setDebuggerOutputReceiver({});
        // Only the message sent while a debugger counted as attached arrives.
        QCOMPARE(received.size(), 1);
        QVERIFY(received.first().endsWith(QStringLiteral("]:\tto the debugger\n")));

        // Attaching happens once, even when the first try found no console.
        const int before = DebugConsole::attachAttempts();
        Logger::instance()->attacheToConsole();
        Logger::instance()->attacheToConsole();
        // Measured against the count before, so attempts made elsewhere do not matter.
        QCOMPARE(DebugConsole::attachAttempts(), before + 1);
        // Takes the override away altogether, which is different from forcing it to false.
        DebugConsole::setDebuggerAttachedOverride(std::nullopt);
    }

    void privateFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("own"));
        QFile::remove(path);
        {
            QFile f;
            QVERIFY(PrivatePath::openOwnFile(f, path));
            f.write("first");
        }
        {
            QFile f;
            QVERIFY(PrivatePath::openOwnFile(f, path));
        }
        // Opening an existing file of one's own empties it: "first" is gone.
        QCOMPARE(QFileInfo(path).size(), 0);
        // A second name for the same file.
        QVERIFY(::link(QFile::encodeName(path).constData(), QFile::encodeName(dir.filePath(QStringLiteral("other"))).constData()) == 0);
        QFile f;
        // The file now has two names, and that alone is enough for it to be refused, although
        // owner and content are unchanged.
        QVERIFY(!PrivatePath::openOwnFile(f, path));
    }
};

int main(int argc, char **argv)
{
    // Read by the logger at its first rules, before any test runs.
    qputenv("QT_LOGGING_RULES", "sync.envoff.debug=false");
    // Has to run before the branches below, so that children are redirected as well and no logger
    // has asked for a path yet.
    isolate();
    // At least three arguments, because crashChild() reads the line count from argv[2].
    if (argc >= 3 && qstrcmp(argv[1], "--crash-child") == 0) {
        return crashChild(argc, argv);
    }
    if (argc >= 2 && qstrcmp(argv[1], "--stdout-child") == 0) {
        return stdoutChild(argc, argv);
    }
    // Created only after the child branches, since each child makes an application object of its
    // own and a process can have just one.
    QCoreApplication app(argc, argv);
    TestLogger test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logger.moc"
