#pragma once

#include "resources/veltaroresourceslib.h"

namespace HVX::Resources {

// Registers the compiled-in resource trees of this library with Qt's resource system.
HVX_RESOURCES_EXPORT void initResources();

}
