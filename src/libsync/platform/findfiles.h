#pragma once

#include "veltarosynclib.h"

#include <QtCore/QStringList>

// A lookup of one path by name, as FindFirstFileW and FindNextFileW without wildcards give it: the stored
// names of the entries of the parent folder that the name finds. On a case-insensitive volume (as
// `Utility::fsCasePreserving` reports) that is every entry whose name equals it ignoring letter case, with an
// exact match first; on a case-sensitive one only the exact entry.
namespace HVX::PlatformLayer::FindFiles {

HVX_SYNC_EXPORT QStringList findByName(const QString &path);

}
