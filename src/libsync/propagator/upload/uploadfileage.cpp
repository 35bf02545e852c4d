#include "propagator/upload/uploadfileage.h"

#include "syncengine/syncengine.h"

#include <chrono>

namespace HVX {

qint64 uploadMinimumFileAge()
{
    return std::chrono::seconds(SyncEngine::minimumFileAgeForUpload).count();
}

}
