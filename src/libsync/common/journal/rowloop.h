#pragma once

#include "common/halsql/sqlquery.h"

namespace HVX {

// Steps through the rows of an executed query, calling onRow on each; false when a step fails (the
// rows seen so far stay seen), true at the end of the rows.
template <typename OnRow>
bool forEachRow(SqlQuery &query, OnRow &&onRow)
{
    forever {
        const auto next = query.next();
        if (!next.succeeded) {
            return false;
        }
        if (!next.hasRow) {
            return true;
        }
        onRow();
    }
}

}
