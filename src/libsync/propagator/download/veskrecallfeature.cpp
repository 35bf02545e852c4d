/*
 * Copies the local files named in a downloaded recall list to new names beside the originals,
 * which stay untouched. The list is read line by line, each path taken relative to the list's own
 * folder, and a line is skipped unless it stays below that folder and the journal has a record of
 * the file. The copy's name comes from recallCopyName.
 */
#include "propagator/download/veskrecallfeature.h"

#include "common/asserts/asserts.h"
#include "common/journal/syncjournaldb.h"
#include "filesystem/filesystem.h"
#include "theme/theme.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcDownload, "sync.propagator.download", QtInfoMsg)

const QString recallFileName = QStringLiteral(".sys.admin#recall#");
}

namespace HVX {

bool VeskRecallFeature::isRecallFile(const QString &relativePath)
{
    // The slash in the second test keeps out names that merely end in the same text.
    return relativePath == recallFileName || relativePath.endsWith(QLatin1Char('/') + recallFileName);
}

QString VeskRecallFeature::recallCopyName(const QString &path)
{
    const auto dot = path.lastIndexOf(QLatin1Char('.'));
    const auto slash = path.lastIndexOf(QLatin1Char('/'));
    // The last dot marks an extension only if it follows at least one character of the file name.
    // In "docs/report.txt" the slash is at 4 and the dot at 11, so the text goes in at 11. For
    // "a/.profile", for a name without a dot and for a dot in a folder's name it goes to the end.
    const qsizetype insertAt = slash + 1 >= dot ? path.size() : dot;
    QString result = path;
    result.insert(insertAt, QStringLiteral("_.sys.admin#recall#-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmss")));
    return result;
}

void VeskRecallFeature::handleRecallFile(const QString &recallFilePath, const QString &syncFolderPath, SyncJournalDb *journal)
{
    HV_ENFORCE(Theme::instance()->enableVeskBranding());
    qCDebug(lcDownload) << "handleRecallFile: " << recallFilePath;
    FileSystem::setFileHidden(recallFilePath, true);

    QFile file(recallFilePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDownload) << "Could not open recall file" << file.errorString();
        return;
    }
    const QString folderPath = QFileInfo(recallFilePath).path();

    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        line.chop(1);
        // Cleaned before the prefix tests, so that ".." parts are resolved and can't lead out of
        // the folder behind a matching beginning.
        const QString fpath = QDir::cleanPath(folderPath + QLatin1Char('/') + QString::fromUtf8(line));
        // Only files of the sync folder below the recall file's folder may be recalled; the separator keeps a
        // sibling folder with a longer name out.
        if (!fpath.startsWith(syncFolderPath) || !fpath.startsWith(folderPath + QLatin1Char('/'))) {
            qCWarning(lcDownload) << "Ignoring recall of " << fpath;
            continue;
        }
        // Journal paths are relative, so syncFolderPath has to end with a slash; otherwise the
        // slash would stay at the front of rpath and no record would match.
        const QString rpath = fpath.mid(syncFolderPath.size());
        const auto record = journal->getFileRecord(rpath);
        if (!record.isValid()) {
            qCWarning(lcDownload) << "No db entry for recall of" << rpath;
            continue;
        }
        qCInfo(lcDownload) << "Recalling" << rpath << "Checksum:" << record.checksumHeader();
        const QString target = recallCopyName(fpath);
        qCDebug(lcDownload) << "Copy recall file: " << fpath << " -> " << target;
        // QFile::copy does not overwrite. The name is exact to the second, so a repeated recall
        // can meet its own earlier copy.
        FileSystem::remove(target);
        QFile::copy(fpath, target);
    }
}

}
