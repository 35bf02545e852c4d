#pragma once

#include "veltarosynclib.h"

#include <QtCore/QByteArray>

namespace HVX {

// The strongest checksum header of the server's blank-separated list (which may be followed by markup
// starting with '<'), in the list's own case; empty when no known algorithm occurs.
HVX_SYNC_EXPORT QByteArray findBestChecksum(const QByteArray &checksums);

}
