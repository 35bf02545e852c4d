#include "propagator/local/propagatelocalremove.h"

#include "common/journal/syncjournaldb.h"
#include "filesystem/filesystem.h"
#include "propagator/halviopropagator.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcLocalRemove, "sync.propagator.localremove", QtInfoMsg)
}

namespace HVX {

void PropagateLocalRemove::start()
{
    auto *p = propagator();
    _moveToTrash = p->syncOptions()._moveToTrash;
    if (p->_abortRequested) {
        return;
    }
    const QString filename = p->fullLocalPath(_item->localName());
    qCDebug(lcLocalRemove) << filename;

    const auto clash = p->localFileNameClash(_item->localName());
    if (clash) {
        done(SyncFileItem::NormalError, tr("Could not remove »%1« because of a local file name clash with »%2«!")
                                            .arg(QDir::toNativeSeparators(filename), QDir::toNativeSeparators(*clash)));
        return;
    }

    if (FileSystem::fileExists(filename)) {
        if (FileSystem::isFileLocked(filename, FileSystem::LockMode::Exclusive)) {
            Q_EMIT p->seenLockedFile(filename, FileSystem::LockMode::Exclusive);
            done(SyncFileItem::SoftError, tr("The file »%1« is currently in use").arg(QDir::toNativeSeparators(filename)));
            return;
        }
        if (_moveToTrash) {
            if (!QFile(filename).moveToTrash()) {
                done(SyncFileItem::NormalError, tr("Could not move »%1« to the trash bin").arg(filename));
                return;
            }
        } else if (_item->isDirectory()) {
            if (!removeRecursively(filename)) {
                return;
            }
        } else {
            QString removeError;
            if (!FileSystem::remove(filename, &removeError)) {
                done(SyncFileItem::NormalError, removeError);
                return;
            }
        }
    }
    p->reportProgress(*_item, 0);
    p->_journal->deleteFileRecord(p->currentJournalPath(*_item), _item->isDirectory());
    p->_journal->commit(QStringLiteral("Local remove"));
    done(SyncFileItem::Success);
}

bool PropagateLocalRemove::removeRecursively(const QString &absolute)
{
    QList<FileSystem::RemoveEntry> removed;
    QList<FileSystem::RemoveEntry> locked;
    QList<FileSystem::RemoveError> errors;
    if (FileSystem::removeRecursively(absolute, removed, locked, errors)) {
        return true;
    }

    auto *p = propagator();
    const QString &localPath = p->localPath();
    QString folderTaken;
    for (const auto &entry : removed) {
        if (!entry.path.startsWith(localPath)) {
            continue;
        }
        // The recursive record deletion of a folder already covered what lay inside it; a sibling whose name
        // merely starts with the folder's name is not inside it.
        if (!folderTaken.isEmpty() && entry.path.startsWith(folderTaken)) {
            continue;
        }
        if (entry.isDir) {
            folderTaken = entry.path + QLatin1Char('/');
        }
        p->_journal->deleteFileRecord(entry.path.mid(localPath.size()), entry.isDir);
    }

    QStringList lines;
    if (!errors.isEmpty()) {
        for (const auto &error : errors) {
            lines.append(tr("%1 failed with: %2").arg(QDir::toNativeSeparators(error.entry.path), error.error));
        }
        done(SyncFileItem::NormalError, lines.join(QStringLiteral(", ")));
    } else {
        for (const auto &entry : locked) {
            Q_EMIT p->seenLockedFile(entry.path, FileSystem::LockMode::Exclusive);
            lines.append(tr("The file »%1« is currently in use").arg(QDir::toNativeSeparators(entry.path)));
        }
        done(SyncFileItem::SoftError, lines.join(QStringLiteral(", ")));
    }
    return false;
}

}
