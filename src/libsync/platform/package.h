#pragma once

#include "veltarosynclib.h"

namespace HVX::PlatformLayer {

// Whether the process runs with a Windows package identity (an installed app package), which manages start at
// log-in and the shell entries itself. Linux has no package identity.
HVX_SYNC_EXPORT bool isPackagedApplication();

// Tests: makes the process count as packaged, or not.
HVX_SYNC_EXPORT void setPackagedApplicationForTesting(bool packaged);

}
