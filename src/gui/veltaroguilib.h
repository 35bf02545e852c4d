#pragma once

#include <QtCore/qglobal.h>

#if defined(HVX_BUILD_GUI_LIB)
#define HVX_GUI_EXPORT Q_DECL_EXPORT
#else
#define HVX_GUI_EXPORT Q_DECL_IMPORT
#endif
