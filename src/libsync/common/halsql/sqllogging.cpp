/*
 * Defines the logging category through which the SQL classes report.
 */
#include "common/halsql/sqllogging.h"

namespace HVX {

Q_LOGGING_CATEGORY(lcSql, "sync.database.sql", QtInfoMsg)

}
