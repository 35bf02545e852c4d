#include "propagator/diskspace.h"

#include "common/filesystembase/filesystembase.h"
#include "propagator/propagaterootdirectory.h"

#include <algorithm>

namespace HVX {

qint64 freeSpaceLimit()
{
    return 250LL * 1000 * 1000;
}

qint64 criticalFreeSpaceLimit()
{
    return std::clamp<qint64>(freeSpaceLimit(), 0, 50LL * 1000 * 1000);
}

HalvioPropagator::DiskSpaceResult diskSpaceResult(qint64 freeBytes, qint64 committedBytes)
{
    if (freeBytes < 0) {
        return HalvioPropagator::DiskSpaceOk;
    }
    if (freeBytes < criticalFreeSpaceLimit()) {
        return HalvioPropagator::DiskSpaceCritical;
    }
    if (freeBytes - committedBytes < freeSpaceLimit()) {
        return HalvioPropagator::DiskSpaceFailure;
    }
    return HalvioPropagator::DiskSpaceOk;
}

HalvioPropagator::DiskSpaceResult HalvioPropagator::diskSpaceCheck() const
{
    return diskSpaceResult(Utility::freeDiskSpace(_localDir), _rootJob ? _rootJob->committedDiskSpace() : 0);
}

}
