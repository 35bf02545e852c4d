#pragma once

#include "veltarosynclib.h"

// Explorer's change notifications. Linux has no Explorer: a call is counted, and tests read the count.
namespace HVX::PlatformLayer::Shell {

// SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr): Explorer reads its associations again.
HVX_SYNC_EXPORT void notifyAssociationsChanged();
HVX_SYNC_EXPORT int associationChangeCount();

}
