#pragma once

#include "veltaroguilib.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

namespace HVX {

class Folder;

// Reports the local changes below a folder's root to the folder. The operating system's notification back end
// is not here yet: until it is, no change is reported and the watcher calls itself unreliable, so that every
// run of the folder lists the whole local tree and no local change is missed.
class HVX_GUI_EXPORT FolderWatcher : public QObject
{
    Q_OBJECT
public:
    // The folder is the parent.
    explicit FolderWatcher(Folder *folder);
    ~FolderWatcher() override;

    void init(const QString &root);

    // The gathered paths that were not delivered yet; the set is left empty.
    QSet<QString> popChangeSet();
    bool isReliable() const;

    // Touches the file once the back end watches, and reports becameUnreliable when its change does not arrive.
    void startNotificatonTest(const QString &path);

    int testLinuxWatchCount() const { return -1; }

Q_SIGNALS:
    void pathChanged(const QSet<QString> &path);
    void changesDetected();
    void lostChanges();
    void becameUnreliable(const QString &message);

private:
    Folder *_folder;
    QString _root;
    QSet<QString> _changeSet;
    QString _testNotificationPath;
};

}
