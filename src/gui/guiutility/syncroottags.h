#pragma once

#include "veltaroguilib.h"

#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QUuid>

// The marks of a folder that serves as an account's sync root: the owning application and the account, stored
// with the folder itself. Failures are only logged.
namespace HVX::Utility {

HVX_GUI_EXPORT void markDirectoryAsSyncRoot(const QString &path, const QUuid &accountUuid);
HVX_GUI_EXPORT void unmarkDirectoryAsSyncRoot(const QString &path);
// The application marker and the account uuid; empty and null unless both marks can be read.
HVX_GUI_EXPORT QPair<QString, QUuid> readSyncRootMarks(const QString &path);

}
