#pragma once

#include "veltaroguilib.h"

#include <QtCore/QObject>

namespace HVX {

class FolderMan;

// Queues a folder when the root ETag of its space changes on the server. Only its place in the scheduler is
// here yet: it does not watch the spaces, so remote changes wait for the scheduler's periodic pass.
class HVX_GUI_EXPORT ETagWatcher : public QObject
{
    Q_OBJECT
public:
    ETagWatcher(FolderMan *folderMan, QObject *parent);
    ~ETagWatcher() override;

private:
    FolderMan *_folderMan;
};

}
