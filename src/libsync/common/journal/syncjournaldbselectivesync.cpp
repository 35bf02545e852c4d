/*
 * Reads and replaces the selective sync lists, which share one table and are told apart by an
 * integer type. Writing replaces the whole list of its type and leaves the others alone; paths are
 * stored as given and get their trailing slash on reading.
 */
#include "common/journal/syncjournaldb.h"

#include "common/asserts/asserts.h"
#include "common/halsql/sqlquery.h"
#include "common/journal/rowloop.h"

#include <QtCore/QLoggingCategory>

namespace HVX {

namespace {
    Q_LOGGING_CATEGORY(lcDb, "sync.database", QtInfoMsg)
}

QSet<QString> SyncJournalDb::getSelectiveSyncList(SelectiveSyncListType type, bool *ok)
{
    QSet<QString> result;
    HV_ASSERT(ok);
    bool unused = false;
    if (!ok) {
        ok = &unused;
    }

    // From here on ok is false until all rows have been read, so an empty set with ok true is a
    // list without entries, while with ok false it is a failure.
    QMutexLocker locker(&_mutex);
    *ok = false;
    if (!checkConnect()) {
        return result;
    }

    const auto query = _queryManager.get(PreparedSqlQueryManager::SelectiveSyncPathsQuery,
        QByteArrayLiteral("SELECT path FROM selectivesync WHERE type=?1"), _db);
    if (!query) {
        return result;
    }
    query->bindValue(1, static_cast<int>(type));
    if (!query->exec()) {
        return result;
    }
    *ok = forEachRow(*query, [&] {
        // "docs" becomes "docs/", and if the table holds both forms the set keeps one entry.
        QString entry = query->stringValue(0);
        if (!entry.endsWith(QLatin1Char('/'))) {
            entry.append(QLatin1Char('/'));
        }
        result.insert(entry);
    });
    return result;
}

void SyncJournalDb::setSelectiveSyncList(SelectiveSyncListType type, const QSet<QString> &list)
{
    QMutexLocker locker(&_mutex);
    if (!checkConnect()) {
        return;
    }

    // Deletion and inserts share one transaction, ended by the commit below.
    startTransaction();

    SqlQuery deleteQuery(_db);
    deleteQuery.prepare("DELETE FROM selectivesync WHERE type == ?1");
    deleteQuery.bindValue(1, static_cast<int>(type));
    if (!deleteQuery.exec()) {
        qCWarning(lcDb) << "SQL error when deleting selective sync list" << list << deleteQuery.error();
    }

    SqlQuery insertQuery(_db);
    insertQuery.prepare("INSERT INTO selectivesync VALUES (?1, ?2)");
    for (const auto &path : list) {
        insertQuery.reset_and_clear_bindings();
        insertQuery.bindValue(1, path);
        insertQuery.bindValue(2, static_cast<int>(type));
        if (!insertQuery.exec()) {
            qCWarning(lcDb) << "SQL error when inserting into selective sync" << type << path << insertQuery.error();
        }
    }

    commitInternal(QStringLiteral("setSelectiveSyncList"));
}

}
