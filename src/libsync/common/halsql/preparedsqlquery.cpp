/*
 * Passes a cached statement on by pointer; destroying any copy resets that same statement.
 */
#include "common/halsql/preparedsqlquery.h"

#include "common/halsql/sqlquery.h"

namespace HVX {

PreparedSqlQuery::PreparedSqlQuery(SqlQuery *query, bool ok)
    : _query(query)
    , _ok(ok)
{
}

PreparedSqlQuery::~PreparedSqlQuery()
{
    _query->reset_and_clear_bindings();
}

}
