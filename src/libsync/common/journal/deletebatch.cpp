/*
 * Picks out listed rows whose path is not to be kept, and deletes rows by path through a prepared
 * statement that the caller supplies.
 */
#include "common/journal/deletebatch.h"

#include "common/halsql/sqlquery.h"
#include "common/journal/rowloop.h"

#include <QtCore/QLoggingCategory>

namespace HVX {

namespace {
    // Shares its name with the category in syncjournaldb.cpp, so one logging rule governs both.
    Q_LOGGING_CATEGORY(lcDb, "sync.database", QtInfoMsg)
}

bool forEachStaleRow(SqlQuery &query, int pathColumn, const QSet<QString> &keep,
    const std::function<void(const QString &path)> &onStale)
{
    return forEachRow(query, [&] {
        const QString path = query.stringValue(pathColumn);
        if (!keep.contains(path)) {
            onStale(path);
        }
    });
}

bool deleteBatch(SqlQuery &query, const QStringList &entries, const QString &name, qsizetype *deletedCount)
{
    if (deletedCount) {
        *deletedCount = 0;
    }
    if (entries.isEmpty()) {
        return true;
    }

    qCDebug(lcDb) << "Removing stale" << name << "entries:" << entries.join(QStringLiteral(", "));
    for (const auto &entry : entries) {
        query.reset_and_clear_bindings();
        query.bindValue(1, entry);
        if (!query.exec()) {
            // Earlier deletions are not undone here: if the second of three entries fails,
            // deletedCount is 1.
            return false;
        }
        if (deletedCount) {
            ++*deletedCount;
        }
    }
    return true;
}

}
