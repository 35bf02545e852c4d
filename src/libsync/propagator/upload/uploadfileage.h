#pragma once

#include "veltarosynclib.h"

namespace HVX {

// Seconds a file must rest after its last change before it is uploaded; younger files count as still
// being written. The sync engine's setting when there is one.
HVX_SYNC_EXPORT qint64 uploadMinimumFileAge();

}
