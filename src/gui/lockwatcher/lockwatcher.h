#pragma once

#include "veltaroguilib.h"

#include "common/filesystembase/filesystembase.h"

#include <QtCore/QObject>
#include <QtCore/QPair>
#include <QtCore/QSet>
#include <QtCore/QString>

namespace HVX {

// Remembers the files a sync found locked and reports each once it is released. Only the bookkeeping is here
// yet: nothing polls the files, so fileUnlocked is not emitted.
class HVX_GUI_EXPORT LockWatcher : public QObject
{
    Q_OBJECT
public:
    explicit LockWatcher(QObject *parent = nullptr);
    ~LockWatcher() override;

    void addFile(const QString &path, FileSystem::LockMode mode);
    bool contains(const QString &path, FileSystem::LockMode mode) const;

Q_SIGNALS:
    void fileUnlocked(const QString &path, HVX::FileSystem::LockMode mode);

private:
    // The lock mode by its value.
    QSet<QPair<QString, int>> _watchedPaths;
};

}
