#pragma once

#include "veltarosynclib.h"

#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRecursiveMutex>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QTextStream>

#include <memory>

namespace HVX {

// The one log sink of a process: formats every Qt message with one pattern, keeps the last lines for a crash
// log, writes to the log file (or standard output), rotates it by size and ends the process on a fatal message.
class HVX_SYNC_EXPORT Logger : public QObject
{
    Q_OBJECT
public:
    static Logger *instance();
    static QString loggerPattern();

    void install();
    void doLog(QtMsgType type, const QMessageLogContext &context, const QString &message);

    void setLogRules(const QSet<QString> &rules);
    void addLogRule(const QSet<QString> &rules);
    void removeLogRule(const QSet<QString> &rules);
    QSet<QString> logRules() const;
    void setLogDebug(bool debug);
    bool logDebug() const { return _logDebug; }

    void attacheToConsole();
    bool isLoggingToFile() const;

    void setLogFlush(bool flush);
    void setLogFile(const QString &name);
    void setLogDir(const QString &dir);
    void setMaxLogFiles(int count);
    // How many log files a rotation keeps, the current one counted.
    int maxLogFiles() const;

    QString temporaryFolderLogDirPath() const;
    void setupTemporaryFolderLogDir();
    void disableTemporaryFolderLogDir();

    // The crash log written on a fatal message.
    static QString crashLogPath();

private:
    explicit Logger(QObject *parent = nullptr);
    ~Logger() override;

    void open(const QString &name, bool append = false);
    void close();
    void rotateLog();
    void dumpCrashLog();

    QFile _logFile;
    bool _doFileFlush = false;
    bool _logDebug = false;
    std::unique_ptr<QTextStream> _logStream;
    mutable QRecursiveMutex _mutex;
    QString _logDirectory;
    bool _temporaryFolderLogDir = false;
    QSet<QString> _logRules;
    QList<QString> _crashLog;
    int _crashLogIndex = 0;
    bool _consoleIsAttached = false;
    int _maxLogFiles;
    bool _handlerInstalled = false;
    // After a rotation whose rename failed the log goes on in the same file; the next try waits until the file
    // has grown by another size bound, so that a lasting failure is not retried on every line.
    qint64 _rotationRetrySize = 0;
};

}
