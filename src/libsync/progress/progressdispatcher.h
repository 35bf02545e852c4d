#pragma once

#include "veltarosynclib.h"

#include "progress/errorcategory.h"
#include "progress/progressinfo.h"
#include "syncfileitem/syncfileitem.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>

namespace HVX {

class Folder;

// Where the user interface listens to the progress of every folder; the folders emit its signals for
// their engines.
class HVX_SYNC_EXPORT ProgressDispatcher : public QObject
{
    Q_OBJECT
public:
    static ProgressDispatcher *instance();

Q_SIGNALS:
    void progressInfo(Folder *folder, const ProgressInfo &progress);
    void itemCompleted(Folder *folder, const SyncFileItemPtr &item);
    void syncError(Folder *folder, const QString &message, ErrorCategoryPrivate::ErrorCategory category);
    void excluded(Folder *folder, const QString &path);
    void folderConflicts(Folder *folder, const QStringList &conflictPaths);

private:
    ProgressDispatcher() = default;
};

}
