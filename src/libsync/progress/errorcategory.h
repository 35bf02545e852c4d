#pragma once

#include "veltarosynclib.h"

#include <QtCore/QObject>

namespace HVX::ErrorCategoryPrivate {
Q_NAMESPACE_EXPORT(HVX_SYNC_EXPORT)

// The category that travels with every sync error.
enum class ErrorCategory {
    Normal = 0,
    InsufficientRemoteStorage = 1,
};
Q_ENUM_NS(ErrorCategory)

}

Q_DECLARE_METATYPE(HVX::ErrorCategoryPrivate::ErrorCategory)
