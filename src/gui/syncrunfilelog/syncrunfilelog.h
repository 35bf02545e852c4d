#pragma once

#include "veltaroguilib.h"

#include "common/utility/chronoelapsedtimer.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class QFile;
class QTextStream;

namespace HVX {

class SyncFileItem;

// The plain-text record of a folder's sync runs, ".VeltaroSync.log" in the folder root, for people: a start line
// per run, a line per completed item and a finish line with the run's duration, with two header lines whenever
// the file is begun. Past 10 MiB it is moved aside to ".1" at the next start. Nothing reads it back.
class HVX_GUI_EXPORT SyncRunFileLog
{
public:
    // The size past which the next start moves the log aside.
    static constexpr qint64 MaxLogSize = 10 * 1024 * 1024;

    SyncRunFileLog();
    ~SyncRunFileLog();

    // The folder path ends in "/".
    void start(const QString &folderPath);
    void logItem(const SyncFileItem &item);
    void finish();

    // The log's file name in the folder root; the folder also watches it to test its change notifications.
    static QString fileName();
    // The suffix of the one older generation beside it.
    static QString rotatedSuffix();

private:
    // Between a start that opened the file and the finish.
    bool isOpen() const;
    void writeTokens(const QStringList &tokens);

    std::unique_ptr<QFile> _file;
    Utility::ChronoElapsedTimer _totalDuration;
    Utility::ChronoElapsedTimer _lapDuration;
    std::unique_ptr<QTextStream> _out;
};

}
