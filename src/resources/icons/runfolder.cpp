#include "resources/icons/runfolder.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>

Q_LOGGING_CATEGORY(lcRunFolder, "sync.resources.runfolder", QtInfoMsg)

namespace {
const QString lockName = QStringLiteral(".owner.lock");
// The random part of a temporary folder's name.
constexpr qsizetype randomLength = 6;

// Only a folder whose lock names a run that is gone goes, with what the run put in it. One without a lock may
// belong to anything that made a temporary folder of the same pattern, also in this process.
bool removeIfStale(const QString &path)
{
    const QString lockPath = path + QLatin1Char('/') + lockName;
    if (!QFileInfo::exists(lockPath)) {
        return false;
    }
    QLockFile lock(lockPath);
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        return false;
    }
    lock.unlock();
    return QDir(path).removeRecursively();
}

void removeStaleBeside(const QFileInfo &own)
{
    const QString name = own.fileName();
    const QString pattern = name.left(name.size() - randomLength) + QString(randomLength, QLatin1Char('?'));
    const auto candidates = own.dir().entryInfoList({pattern}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const auto &candidate : candidates) {
        // Only the user's own folders: the temporary folder is shared.
        if (candidate.fileName() == name || candidate.ownerId() != own.ownerId()) {
            continue;
        }
        if (removeIfStale(candidate.absoluteFilePath())) {
            qCInfo(lcRunFolder) << "Removed the folder of an earlier run:" << candidate.absoluteFilePath();
        }
    }
}
}

namespace HVX::Resources {

RunFolder::RunFolder()
{
    if (!_dir.isValid()) {
        return;
    }
    auto lock = std::make_unique<QLockFile>(_dir.filePath(lockName));
    if (!lock->tryLock(0)) {
        qCWarning(lcRunFolder) << "Could not lock the run's temporary folder" << _dir.path() << lock->error();
        return;
    }
    _lock = std::move(lock);
    removeStaleBeside(QFileInfo(_dir.path()));
}

}
