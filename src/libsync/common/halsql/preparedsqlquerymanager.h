#pragma once

#include "veltarosynclib.h"

#include "common/halsql/preparedsqlquery.h"
#include "common/halsql/sqlquery.h"

#include <QtCore/QByteArray>

#include <array>

namespace HVX {

class SqlDatabase;

// One long-lived statement per journal operation, compiled once per opened connection.
class HVX_SYNC_EXPORT PreparedSqlQueryManager
{
    Q_DISABLE_COPY(PreparedSqlQueryManager)

public:
    enum Key {
        FileRecordByPathQuery,
        FileRecordByInodeQuery,
        FileRecordsByFileIdQuery,
        FileRecordsBelowPathQuery,
        FileRecordBelowPathQuery,
        AllFileRecordsQuery,
        ChildRecordsQuery,
        WriteFileRecordQuery,
        WriteRecordChecksumQuery,
        ReadDownloadInfoQuery,
        WriteDownloadInfoQuery,
        RemoveDownloadInfoQuery,
        WriteDownloadTmpFileQuery,
        RemoveDownloadTmpFileQuery,
        ReadUploadInfoQuery,
        AllUploadInfosQuery,
        WriteUploadInfoQuery,
        RemoveUploadInfoQuery,
        RemoveRecordByHashQuery,
        RemoveRecordsBelowPathQuery,
        MoveRecordQuery,
        ReadBlacklistEntryQuery,
        WriteBlacklistEntryQuery,
        SelectiveSyncPathsQuery,
        ChecksumTypeIdQuery,
        ChecksumTypeNameQuery,
        AddChecksumTypeQuery,
        ReadConflictQuery,
        WriteConflictQuery,
        RemoveConflictQuery,
        ItemTypesBelowPathQuery,
        DirtyPlaceholdersQuery,

        PreparedQueryCount
    };

    PreparedSqlQueryManager() = default;

    // A slot that is already prepared; asking for one that is not is a programming error.
    const PreparedSqlQuery get(Key key);
    // The slot, prepared from the text on the database when it is not prepared yet.
    const PreparedSqlQuery get(Key key, const QByteArray &sql, SqlDatabase &db);

private:
    std::array<SqlQuery, PreparedQueryCount> _queries;
};

}
