/*
 * Exports the marked symbols while the library is built, imports them elsewhere.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(HVX_BUILD_RESOURCES_LIB)
#define HVX_RESOURCES_EXPORT Q_DECL_EXPORT
#else
#define HVX_RESOURCES_EXPORT Q_DECL_IMPORT
#endif
