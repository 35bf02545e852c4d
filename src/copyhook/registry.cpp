/*
 * Defines the virtual destructors of the registry interface and its keys.
 */
#include "registry.h"

namespace HVX::CopyHook {

Registry::Key::~Key() = default;

Registry::~Registry() = default;

}
