#pragma once

#include "resources/veltaroresourceslib.h"

namespace HVX {

// Keeps the translations, fonts-and-templates and theme trees registered for as long as it lives.
class HVX_RESOURCES_EXPORT ResourcesLoader
{
public:
    ResourcesLoader();
    ~ResourcesLoader();

    // Nothing to copy: the object has no state.
    ResourcesLoader &operator=(const ResourcesLoader &);
};

}
