#include "progress/progressdispatcher.h"

namespace HVX {

ProgressDispatcher *ProgressDispatcher::instance()
{
    // Lives until the process ends.
    static ProgressDispatcher *dispatcher = new ProgressDispatcher;
    return dispatcher;
}

}
