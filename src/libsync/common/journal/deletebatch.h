#pragma once

#include "veltarosynclib.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace HVX {

class SqlQuery;

// Runs the one-parameter statement once per path, in order, and stops at the first failure. When
// given, deletedCount receives how many paths were handled before that, so callers can act on them.
// Steps through the rows of a listing and calls onStale for each row whose path (in the given column)
// is not in keep. False when a step fails: the listing is then incomplete and nothing may be concluded.
HVX_SYNC_EXPORT bool forEachStaleRow(SqlQuery &query, int pathColumn, const QSet<QString> &keep,
    const std::function<void(const QString &path)> &onStale);

HVX_SYNC_EXPORT bool deleteBatch(SqlQuery &query, const QStringList &entries, const QString &name, qsizetype *deletedCount = nullptr);

}
