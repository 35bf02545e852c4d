/*
 * Takes over Qt's message output: install() sets a handler that passes messages to doLog(), which
 * formats a line, stores it in a ring of recent lines, writes it to the open stream and, past a
 * size bound, rotates the log. The file behind the stream comes from setLogFile() or, with
 * rotation, from setLogDir(); both reach open() when given a non-empty name. One mutex guards
 * file, stream and ring. It has to be recursive, because doLog() calls close() and
 * disableTemporaryFolderLogDir() calls setLogDir() with the lock already held.
 */
#include "logger/logger.h"

#include "common/utility/utility.h"
#include "configfile/configfile.h"
#include "logger/logarchive.h"
#include "logger/privatepath.h"
#include "platform/debugconsole/debugconsole.h"
#include "theme/theme.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

#include <algorithm>
#include <cstdio>

namespace HVX {

namespace {
    constexpr int crashLogSize = 20;
    // 100 MiB (100 * 1024 * 1024 bytes), the size past which doLog() rotates a log that lives in a
    // log directory.
    constexpr qint64 maxLogSize = 104857600;

    const QSet<QString> &debugRules()
    {
        static const QSet<QString> rules = {QStringLiteral("sync.*.debug=true"), QStringLiteral("gui.*.debug=true")};
        return rules;
    }

    void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        Logger::instance()->doLog(type, context, message);
    }

    // A check that fails counts as no debugger; the error text is what tells a failure from a
    // plain no.
    bool debuggerAttached()
    {
        QString error;
        const bool attached = DebugConsole::isDebuggerAttached(&error);
        if (!attached && !error.isEmpty()) {
            qDebug() << "Failed to detect debugger" << error;
        }
        return attached;
    }

    QString headerLine()
    {
        return QStringLiteral("%1 %2\n").arg(Theme::instance()->aboutVersions(Theme::VersionFormat::OneLiner), QCoreApplication::applicationName());
    }

    int configuredLogCount()
    {
        return ConfigFile().automaticDeleteOldLogs();
    }
}

Logger *Logger::instance()
{
    static Logger *logger = [] {
        auto *created = new Logger;
        // The routine runs when the application object is destroyed, long after the static is
        // initialised, so calling instance() inside it is no recursion. close() flushes the last
        // lines before the object goes.
        qAddPostRoutine([] {
            Logger *log = Logger::instance();
            log->close();
            delete log;
        });
        return created;
    }();
    return logger;
}

QString Logger::loggerPattern()
{
    return QStringLiteral("%{time yy-MM-dd hh:mm:ss:zzz} [ %{type} %{category} ]%{if-debug}\t[ %{function} ]%{endif}:\t%{message}");
}

QString Logger::crashLogPath()
{
    return QStringLiteral("%1/%2-crash.log").arg(QDir::tempPath(), QCoreApplication::applicationName());
}

// At least 5 log files are kept whatever the configuration says: a configured 3 gives 5, a
// configured 10 gives 10.
Logger::Logger(QObject *parent)
    : QObject(parent)
    , _maxLogFiles(std::max(configuredLogCount(), 5))
{
    qSetMessagePattern(loggerPattern());
}

Logger::~Logger()
{
    // Qt's default handler comes back first; a message arriving later would otherwise reach a
    // logger whose members are already gone.
    if (_handlerInstalled) {
        qInstallMessageHandler(nullptr);
    }
    // The stream goes before the file is closed, because its destructor still writes buffered text
    // to the file.
    _logStream.reset();
    _logFile.close();
}

void Logger::install()
{
    QMutexLocker lock(&_mutex);
    _handlerInstalled = true;
    _crashLog.resize(crashLogSize);
    qInstallMessageHandler(messageHandler);
}

void Logger::doLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Formatting touches none of the logger's members, so it happens before the lock is taken.
    const QString line = qFormatLogMessage(type, context, message) + QLatin1Char('\n');
    QMutexLocker lock(&_mutex);
    // Covers a message that arrives here before install() has sized the ring.
    if (_crashLog.size() != crashLogSize) {
        _crashLog.resize(crashLogSize);
    }
    // The index is moved first and then written, so it names the newest line and the slot after it
    // holds the oldest. dumpCrashLog() depends on this.
    _crashLogIndex = (_crashLogIndex + 1) % crashLogSize;
    _crashLog[_crashLogIndex] = line;
    if (_logStream) {
        (*_logStream) << line;
        if (_doFileFlush) {
            _logStream->flush();
        }
    }
    if (debuggerAttached()) {
        DebugConsole::outputToDebugger(line);
    }
    // The fatal line is already in the ring and the stream at this point. The crash log is written
    // and the normal log flushed and closed before the process is brought down, as nothing could
    // be saved afterwards.
    if (type == QtFatalMsg) {
        dumpCrashLog();
        close();
        Utility::crash();
    }
    // Only logs in a log directory are rotated; a file set by setLogFile() alone grows without
    // bound. After a failed rename the retry size is the larger value and postpones the next
    // attempt.
    if (!_logDirectory.isEmpty() && _logFile.size() > std::max(maxLogSize, _rotationRetrySize)) {
        rotateLog();
    }
}

void Logger::setLogRules(const QSet<QString> &rules)
{
    // The variable separates rules by semicolons while setFilterRules() expects one rule per line.
    // It is read once, at the first call.
    static const QString environmentRules = qEnvironmentVariable("QT_LOGGING_RULES").replace(QLatin1Char(';'), QLatin1Char('\n'));
    _logRules = rules;
    QString text;
    for (const QString &rule : rules) {
        text += rule + QLatin1Char('\n');
    }
    // The environment's rules come last because a later matching rule overrides an earlier one, so
    // they win over the rules set in the program.
    text += environmentRules;
    qDebug().noquote() << text;
    QLoggingCategory::setFilterRules(text);
}

void Logger::addLogRule(const QSet<QString> &rules)
{
    setLogRules(_logRules + rules);
}

void Logger::removeLogRule(const QSet<QString> &rules)
{
    setLogRules(_logRules - rules);
}

QSet<QString> Logger::logRules() const
{
    return _logRules;
}

// Switching off removes the two debug rules from the set even if they were added through
// addLogRule() before.
void Logger::setLogDebug(bool debug)
{
    if (debug) {
        addLogRule(debugRules());
    } else {
        removeLogRule(debugRules());
    }
    _logDebug = debug;
}

void Logger::attacheToConsole()
{
    if (_consoleIsAttached) {
        return;
    }
    // Set before the attempt, so a failed attach is not tried again.
    _consoleIsAttached = true;
    if (debuggerAttached()) {
        return;
    }
    if (!DebugConsole::attachParentConsole()) {
        return;
    }
    if (DebugConsole::standardOutputIsConsole()) {
        DebugConsole::reopenStandardStreamsOnConsole();
    }
}

// Also true while the log goes to standard output, since that uses a stream as well.
bool Logger::isLoggingToFile() const
{
    QMutexLocker lock(&_mutex);
    return static_cast<bool>(_logStream);
}

// Takes effect from the next line on, but whether the file itself is unbuffered is decided in
// open() and stays so until the file is opened again.
void Logger::setLogFlush(bool flush)
{
    _doFileFlush = flush;
}

// An empty name just ends the logging to a file. A named file is opened without append, so its
// earlier content is lost.
void Logger::setLogFile(const QString &name)
{
    QMutexLocker lock(&_mutex);
    if (_logStream) {
        _logStream.reset();
        _logFile.close();
    }
    if (!name.isEmpty()) {
        open(name);
    }
}

// Rotates at once, so a log left by an earlier run is moved aside instead of being emptied. With
// an empty directory rotateLog() does nothing and a file that is open stays open.
void Logger::setLogDir(const QString &dir)
{
    QMutexLocker lock(&_mutex);
    _logDirectory = dir;
    rotateLog();
}

void Logger::setMaxLogFiles(int count)
{
    QMutexLocker lock(&_mutex);
    // The configured count and 5 are both lower bounds: asking for 8 with 10 configured gives 10.
    _maxLogFiles = std::max({count, configuredLogCount(), 5});
}

int Logger::maxLogFiles() const
{
    QMutexLocker lock(&_mutex);
    return _maxLogFiles;
}

QString Logger::temporaryFolderLogDirPath() const
{
    return QDir::temp().filePath(QStringLiteral("%1-logdir").arg(QCoreApplication::applicationName()));
}

void Logger::setupTemporaryFolderLogDir()
{
    const QString path = temporaryFolderLogDirPath();
    // A fixed name in the shared temporary folder: only a folder of our own is used.
    if (!PrivatePath::makeOwnDirectory(path)) {
        return;
    }
    setLogDebug(true);
    setLogDir(path);
    QMutexLocker lock(&_mutex);
    // Remembered so that disableTemporaryFolderLogDir() undoes only what was set up here and
    // leaves a log directory chosen otherwise alone.
    _temporaryFolderLogDir = true;
}

void Logger::disableTemporaryFolderLogDir()
{
    QMutexLocker lock(&_mutex);
    if (!_temporaryFolderLogDir) {
        return;
    }
    // Clearing the directory ends the rotation but closes nothing; the file is closed by the
    // setLogFile() call with an empty name below.
    setLogDir(QString());
    setLogDebug(false);
    setLogFile(QString());
    _temporaryFolderLogDir = false;
}

// The name "-" stands for standard output, whose handle stays open when the QFile is closed. Files
// are written as UTF-16, standard output as UTF-8. The callers hold the mutex.
void Logger::open(const QString &name, bool append)
{
    bool opened = false;
    QStringConverter::Encoding encoding = QStringConverter::Utf16;
    if (name == QLatin1String("-")) {
        attacheToConsole();
        _doFileFlush = true;
        opened = _logFile.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
        encoding = QStringConverter::Utf8;
    } else {
        _logFile.setFileName(name);
        QIODevice::OpenMode mode = QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate);
        if (_doFileFlush) {
            mode |= QIODevice::Unbuffered;
        }
        opened = _logFile.open(mode);
    }
    if (!opened) {
        // Printed directly, since a Qt message would come back into doLog() through the installed
        // handler.
        fprintf(stderr, "Failed to open the log file: '%s' Error: '%s'\n", qPrintable(_logFile.fileName()), qPrintable(_logFile.errorString()));
        _logStream.reset();
        return;
    }
    _logStream = std::make_unique<QTextStream>(&_logFile);
    // A byte order mark in the middle of a file that is continued would only disturb readers.
    _logStream->setGenerateByteOrderMark(!append || _logFile.size() == 0);
    // Encoding and byte order mark must be settled before the header below, the first text
    // written: a mark belongs at the very start and written text is not converted again.
    _logStream->setEncoding(encoding);
    (*_logStream) << headerLine();
    if (_doFileFlush) {
        _logStream->flush();
    }
}

void Logger::close()
{
    QMutexLocker lock(&_mutex);
    if (_logStream) {
        _logStream->flush();
        _logFile.close();
        _logStream.reset();
    }
}

// Moves the current log to a name of its own, opens a new one and leaves compression and pruning
// to a pool thread, so that logging does not wait for them. The callers hold the mutex.
void Logger::rotateLog()
{
    if (_logDirectory.isEmpty()) {
        return;
    }
    QDir dir(_logDirectory);
    if (!dir.exists()) {
        dir.mkpath(QStringLiteral("."));
    }
    const QString logName = dir.filePath(QStringLiteral("%1.log").arg(QCoreApplication::applicationName()));
    // Stays empty when there was no log to move or the rename failed; the background task then
    // only prunes.
    QString previousLog;
    if (_logFile.isOpen()) {
        if (_logStream) {
            // The stream object lives on until open() replaces it. Text left in its buffer would
            // then land in the new file instead of the old one.
            _logStream->flush();
        }
        _logFile.close();
    }
    bool keepCurrent = false;
    const QFileInfo current(logName);
    if (current.exists() && current.size() > 0) {
        // Not every file system records a birth time; the last modification stands in for it. The
        // rotated name carries month, day and time down to the millisecond.
        const QDateTime born = current.birthTime().isValid() ? current.birthTime() : current.lastModified();
        previousLog = dir.filePath(
            QStringLiteral("%1-%2.log").arg(QCoreApplication::applicationName(), born.toLocalTime().toString(QStringLiteral("MMdd_hh.mm.ss.zzz"))));
        // QFile::rename() fails when the target exists, so an older rotated log is not
        // overwritten.
        if (!QFile::rename(logName, previousLog)) {
            fprintf(stderr, "Failed to rename: %s to %s\n", qPrintable(logName), qPrintable(previousLog));
            // Opening the current name anew would empty it: the log goes on in it instead.
            keepCurrent = true;
            previousLog.clear();
        }
    }
    const QDateTime now = QDateTime::currentDateTime();
    open(logName, keepCurrent);
    // A rename that fails at 101 MiB is tried again past 201 MiB. After a successful one the 0
    // puts the plain size bound back in force.
    _rotationRetrySize = keepCurrent ? _logFile.size() + maxLogSize : 0;
    if (_logFile.isOpen()) {
        // Linux file systems keep the birth time themselves and refuse to set it; the file was just created.
        _logFile.setFileTime(now, QFileDevice::FileBirthTime);
    }
    (void)QtConcurrent::run(LogArchive::compressAndPrune, previousLog, _logDirectory, _maxLogFiles, QCoreApplication::applicationName());
}

void Logger::dumpCrashLog()
{
    QFile crashLog;
    // A fixed name in the shared temporary folder: never written through a link or into another user's file.
    if (!PrivatePath::openOwnFile(crashLog, crashLogPath())) {
        return;
    }
    QTextStream out(&crashLog);
    out.setEncoding(QStringConverter::Utf8);
    out << headerLine();
    // Starts one past the newest line, which is the oldest: with the index at 3 the order is 4 to
    // 19, then 0 to 3. Slots not yet used are empty and print nothing.
    for (int i = 1; i <= crashLogSize; ++i) {
        out << _crashLog.at((_crashLogIndex + i) % crashLogSize);
    }
    out.flush();
    crashLog.close();
}

}
