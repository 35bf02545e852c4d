#pragma once

#include "veltarosynclib.h"

#include "common/halsql/sqllogging.h"

#include <QtCore/QByteArray>
#include <QtCore/QMetaEnum>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <type_traits>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace HVX {

class SqlDatabase;

// One prepared statement on an SqlDatabase.
class HVX_SYNC_EXPORT SqlQuery
{
    Q_DISABLE_COPY(SqlQuery)

public:
    struct NextResult
    {
        bool succeeded = false;
        bool hasRow = false;
    };

    SqlQuery() = default;
    explicit SqlQuery(SqlDatabase &db);
    SqlQuery(const QByteArray &sql, SqlDatabase &db);
    ~SqlQuery();

    // 0 on success, else the SQLite result code. A failure that is not allowed and not caused by the
    // state of the file or the disk is a programming error and ends the process.
    int prepare(const QByteArray &sql, bool allow_failure = false);

    bool exec();
    NextResult next();

    template <typename T>
    void bindValue(int pos, const T &value)
    {
        if (!_boundValues.empty() && pos >= 1 && static_cast<size_t>(pos) <= _boundValues.size()) {
            _boundValues[pos - 1].second = debugText(value);
        }
        if constexpr (std::is_enum_v<T>) {
            bindValueInternal(pos, QVariant(static_cast<int>(value)));
        } else if constexpr (std::is_same_v<T, bool>) {
            bindValueInternal(pos, QVariant(value ? 1 : 0));
        } else {
            bindValueInternal(pos, QVariant::fromValue(value));
        }
    }

    int intValue(int index);
    quint64 int64Value(int index);
    QString stringValue(int index);
    QByteArray baValue(int index);
    bool nullValue(int index);

    int numRowsAffected();
    int errorId() const;
    QString error() const;
    const QByteArray &lastQuery() const;
    bool isSelect();
    bool isPragma();
    void reset_and_clear_bindings();

private:
    template <typename T>
    static QString debugText(const T &value)
    {
        if constexpr (std::is_enum_v<T>) {
            const auto metaEnum = QMetaEnum::fromType<T>();
            return QStringLiteral("'%1 [%2]'")
                .arg(QString::fromLatin1(metaEnum.valueToKey(static_cast<int>(value))))
                .arg(static_cast<int>(value));
        } else {
            return QStringLiteral("'%1'").arg(QVariant::fromValue(value).toString());
        }
    }

    void bindValueInternal(int pos, const QVariant &value);
    void finish();
    void recordResult(int code);

    SqlDatabase *_sqldb = nullptr;
    sqlite3 *_db = nullptr;
    sqlite3_stmt *_stmt = nullptr;
    QString _error;
    int _errId = 0;
    QByteArray _sql;
    // Filled only while debug output is enabled: per parameter its name pattern and the value last bound.
    std::vector<std::pair<QRegularExpression, QString>> _boundValues;

    friend class SqlDatabase;
    friend class PreparedSqlQueryManager;
};

}
