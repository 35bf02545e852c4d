#pragma once

#include "veltaroguilib.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>

namespace HVX {

class Folder;
class FolderMan;

// Queues a folder with the scheduler when the root ETag of its space, as the spaces manager lists it, differs
// from the last one known for the folder: the one of the last report, or the one its own run saw.
class HVX_GUI_EXPORT ETagWatcher : public QObject
{
    Q_OBJECT
public:
    ETagWatcher(FolderMan *folderMan, QObject *parent);
    ~ETagWatcher() override;

    // Empty when none is known.
    QString lastETag(const Folder *folder) const;
    bool isWatching(const Folder *folder) const;

private:
    void rebuild();
    void updateEtag(Folder *folder, const QString &etag);
    void checkSpace(Folder *folder);
    void forget(const QObject *folder);

    FolderMan *_folderMan;
    QHash<const QObject *, QString> _lastEtagJobForSpace;
};

}
