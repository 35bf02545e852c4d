#pragma once

#include <QtCore/qglobal.h>

#if defined(HVX_BUILD_SYNC_LIB)
#define HVX_SYNC_EXPORT Q_DECL_EXPORT
#else
#define HVX_SYNC_EXPORT Q_DECL_IMPORT
#endif
