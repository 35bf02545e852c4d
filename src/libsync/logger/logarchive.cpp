/*
 * Compresses the log that has just ended and then deletes the oldest rotated logs of a folder. The
 * source is removed only after its compressed copy was closed without error; otherwise the partial
 * copy goes and the source stays. Pruning runs in either case, also when there is no previous log.
 */
#include "logger/logarchive.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>

#include <algorithm>
#include <cstdio>

#include <zlib.h>

namespace HVX::LogArchive {

namespace {
    constexpr qint64 chunkSize = 1048576;
    const QString gzSuffix = QStringLiteral(".gz");

    // One rotated log: its uncompressed and/or compressed file, which count once.
    struct RotatedLog
    {
        QStringList files;
        QDateTime time;
    };
}

bool compressFile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return false;
    }
    gzFile out = gzopen(target.toUtf8().constData(), "wb");
    if (!out) {
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray data = in.read(chunkSize);
        // On an error gzwrite returns 0, less than the chunk's size. The unfinished target is left
        // for the caller to remove.
        if (gzwrite(out, data.constData(), static_cast<unsigned>(data.size())) < data.size()) {
            gzclose(out);
            return false;
        }
    }
    // Closing writes out what zlib still buffers, so a full disk may show only here.
    return gzclose(out) == Z_OK;
}

void compressAndPrune(const QString &previousLog, const QString &directory, int maxLogFiles, const QString &appName)
{
    if (!previousLog.isEmpty() && QFileInfo::exists(previousLog)) {
        const QString target = previousLog + gzSuffix;
        const QDateTime ended = QFileInfo(previousLog).lastModified();
        if (compressFile(previousLog, target)) {
            // The compressed copy carries the time its log ended, which orders the retention below.
            QFile compressed(target);
            // Setting the time needs an open file, and write-only mode would truncate it.
            if (compressed.open(QIODevice::ReadWrite)) {
                compressed.setFileTime(ended, QFileDevice::FileModificationTime);
            }
            QFile::remove(previousLog);
        } else {
            QFile::remove(target);
        }
    }

    // Rotated names start with month and day but no year, so they are ordered by time, not by name. A log whose
    // compression failed still counts, so that the folder stays bounded.
    const QDir dir(directory);
    QMap<QString, RotatedLog> logs;
    const QStringList patterns = {QStringLiteral("*%1-*.log.gz").arg(appName), QStringLiteral("*%1-*.log").arg(appName)};
    for (const QFileInfo &info : dir.entryInfoList(patterns, QDir::Files | QDir::Hidden)) {
        QString key = info.fileName();
        // x.log and x.log.gz share the key x.log and so form one entry, which takes the later of
        // their times.
        if (key.endsWith(gzSuffix)) {
            key.chop(gzSuffix.size());
        }
        RotatedLog &log = logs[key];
        log.files.append(info.absoluteFilePath());
        log.time = std::max(log.time, info.lastModified());
    }
    QList<std::pair<QString, RotatedLog>> ordered;
    for (auto it = logs.cbegin(); it != logs.cend(); ++it) {
        ordered.append({it.key(), it.value()});
    }
    // Newest first; equal times fall back to the name, so the choice of what to delete is
    // repeatable.
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) {
        return a.second.time != b.second.time ? a.second.time > b.second.time : a.first > b.first;
    });
    // One fewer than the limit: 5 keeps the four newest logs, while 1 or less keeps none.
    const qsizetype keep = std::max(0, maxLogFiles - 1);
    for (qsizetype i = keep; i < ordered.size(); ++i) {
        for (const QString &file : ordered.at(i).second.files) {
            // A file that cannot be removed is reported, and the loop goes on with the others.
            if (!QFile::remove(file)) {
                fprintf(stderr, "warning: failed to remove old log file %s\n", qPrintable(file));
            }
        }
    }
}

}
