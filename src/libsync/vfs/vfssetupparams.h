#pragma once

#include "veltarosynclib.h"

#include "filesystem/path.h"

#include <QtCore/QSharedPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVersionNumber>

namespace HVX {

class Account;
class SyncEngine;
class SyncJournalDb;
using AccountPtr = QSharedPointer<Account>;

// The record a Vfs is started with; the folder fills the journal and the application fields.
class HVX_SYNC_EXPORT VfsSetupParams
{
public:
    VfsSetupParams(const AccountPtr &account, const QUrl &webDavUrl, const QString &spaceId, const QString &folderDisplayName,
        SyncEngine *syncEngine);

    QString filesystemPath() const { return _root.toString(); }
    QString folderDisplayName() const { return _folderDisplayName; }
    SyncEngine *syncEngine() const { return _syncEngine; }
    const FileSystem::Path &root() const { return _root; }

    AccountPtr account;
    SyncJournalDb *journal = nullptr;
    QString applicationDisplayName;
    QString applicationName;
    QVersionNumber applicationVersion;
    QString shellPipeName;
    QUrl webDavUrl;

private:
    SyncEngine *_syncEngine;

public:
    QString spaceId;

private:
    QString _folderDisplayName;
    FileSystem::Path _root;
};

}
