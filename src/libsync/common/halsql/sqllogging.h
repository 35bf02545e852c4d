#pragma once

#include "veltarosynclib.h"

#include <QtCore/QLoggingCategory>

namespace HVX {

// "sync.database.sql": info and above by default, debug only through logging rules.
HVX_SYNC_EXPORT Q_DECLARE_LOGGING_CATEGORY(lcSql)

}
