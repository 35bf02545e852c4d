/*
 * Gives the engine's minimum upload age in seconds, or 2 when its header is not found at build
 * time.
 */
#include "propagator/upload/uploadfileage.h"

#if __has_include("syncengine/syncengine.h")
#include "syncengine/syncengine.h"
#define HVX_HAVE_SYNC_ENGINE 1
#endif

#include <chrono>

namespace HVX {

qint64 uploadMinimumFileAge()
{
#ifdef HVX_HAVE_SYNC_ENGINE
    return std::chrono::seconds(SyncEngine::minimumFileAgeForUpload).count();
#else
    return 2;
#endif
}

}
