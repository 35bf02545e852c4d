/*
 * Compiles statements on first use and hands them out from their slots afterwards.
 */
#include "common/halsql/preparedsqlquerymanager.h"

#include "common/asserts/asserts.h"
#include "common/halsql/sqldatabase.h"

namespace HVX {

const PreparedSqlQuery PreparedSqlQueryManager::get(Key key)
{
    auto &query = _queries[key];
    HV_ENFORCE(query._stmt);
    return PreparedSqlQuery(&query);
}

const PreparedSqlQuery PreparedSqlQueryManager::get(Key key, const QByteArray &sql, SqlDatabase &db)
{
    auto &query = _queries[key];
    HV_ENFORCE(!query._sqldb || &db == query._sqldb);
    if (!query._stmt) {
        query._sqldb = &db;
        query._db = db.sqliteDb();
        // A failed prepare still returns a wrapper, but one that tests false; callers must check
        // it.
        return PreparedSqlQuery(&query, query.prepare(sql) == 0);
    }
    return PreparedSqlQuery(&query);
}

}
