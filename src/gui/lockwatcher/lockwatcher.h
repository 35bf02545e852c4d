#pragma once

#include "veltaroguilib.h"

#include "common/filesystembase/filesystembase.h"

#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <chrono>

namespace HVX {

// Remembers the files a sync found locked, polls them, and reports each once it is released, once per lock
// mode it was found locked in.
class HVX_GUI_EXPORT LockWatcher : public QObject
{
    Q_OBJECT
public:
    explicit LockWatcher(QObject *parent = nullptr);
    ~LockWatcher() override;

    void addFile(const QString &path, FileSystem::LockMode mode);
    bool contains(const QString &path, FileSystem::LockMode mode) const;
    // Forgets the files at or below the folder path (ending in "/"): its folder is gone.
    void removeFilesBelow(const QString &folderPath);
    // The next check follows one full interval later.
    void setCheckInterval(std::chrono::milliseconds interval);

Q_SIGNALS:
    void fileUnlocked(const QString &path, HVX::FileSystem::LockMode mode);

private Q_SLOTS:
    void checkFiles();

private:
    // The lock mode by its value.
    QSet<QPair<QString, int>> _watchedPaths;
    QTimer _timer;
};

}
