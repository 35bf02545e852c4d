#include "syncrunfilelog/syncrunfilelog.h"

namespace HVX {

SyncRunFileLog::SyncRunFileLog() = default;

SyncRunFileLog::~SyncRunFileLog() = default;

void SyncRunFileLog::start(const QString &)
{
}

void SyncRunFileLog::logItem(const SyncFileItem &)
{
}

void SyncRunFileLog::finish()
{
}

QString SyncRunFileLog::fileName()
{
    return QStringLiteral(".VeltaroSync.log");
}

}
