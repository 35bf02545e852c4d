#pragma once

#include <QtCore/qglobal.h>

// The user models are built into the GUI library only; the target that builds them defines
// HVX_BUILD_OPENAPI_GUI_MODELS (see hvx_add_openapi_gui_models).
#if defined(HVX_BUILD_OPENAPI_GUI_MODELS)
#define HVX_OPENAPI_GUI_EXPORT Q_DECL_EXPORT
#else
#define HVX_OPENAPI_GUI_EXPORT Q_DECL_IMPORT
#endif
