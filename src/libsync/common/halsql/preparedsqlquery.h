#pragma once

#include "veltarosynclib.h"

namespace HVX {

class SqlQuery;

// A statement handed out by the statement cache. Going out of scope resets it and clears its
// parameters, so every use of a cached statement starts from a clean state.
class HVX_SYNC_EXPORT PreparedSqlQuery
{
public:
    ~PreparedSqlQuery();
    PreparedSqlQuery(const PreparedSqlQuery &) = default;
    PreparedSqlQuery &operator=(const PreparedSqlQuery &) = default;

    explicit operator bool() const { return _ok; }

    SqlQuery *operator->() const { return _query; }
    SqlQuery &operator*() const { return *_query; }

private:
    PreparedSqlQuery(SqlQuery *query, bool ok = true);

    SqlQuery *_query;
    bool _ok;

    friend class PreparedSqlQueryManager;
};

}
