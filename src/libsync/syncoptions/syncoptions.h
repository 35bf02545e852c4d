#pragma once

#include "veltarosynclib.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSharedPointer>

#include <functional>

namespace HVX {

class Vfs;

// The options one sync run is started with.
class HVX_SYNC_EXPORT SyncOptions
{
public:
    explicit SyncOptions(QSharedPointer<Vfs> vfs);

    // A filter on the last path segment.
    void setFilePattern(const QString &pattern);
    void setPathPattern(const QString &pattern);
    QRegularExpression fileRegex() const { return _fileRegex; }

    bool _moveToTrash = false;
    QSharedPointer<Vfs> _vfs;
    std::function<int()> _parallelNetworkJobs = [] { return 6; };

private:
    // The default pattern is no valid expression: the filter is off.
    QRegularExpression _fileRegex = QRegularExpression(QStringLiteral("("));
};

}
