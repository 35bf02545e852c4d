#pragma once

#include "veltarosynclib.h"

#include "propagator/halviopropagator.h"

namespace HVX {

// The local free space that downloads must leave.
HVX_SYNC_EXPORT qint64 freeSpaceLimit();
// Below this no run starts and no download writes.
HVX_SYNC_EXPORT qint64 criticalFreeSpaceLimit();

// The verdict for the free bytes of the volume (negative: unknown) and the bytes running downloads still write.
HVX_SYNC_EXPORT HalvioPropagator::DiskSpaceResult diskSpaceResult(qint64 freeBytes, qint64 committedBytes);

}
