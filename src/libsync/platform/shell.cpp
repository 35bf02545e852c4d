/*
 * Counts notifications in an atomic, so calls from several threads lose no increment.
 */
#include "platform/shell.h"

#include <atomic>

namespace HVX::PlatformLayer::Shell {

namespace {
    std::atomic<int> associationChanges{0};
}

void notifyAssociationsChanged()
{
    ++associationChanges;
}

int associationChangeCount()
{
    return associationChanges;
}

}
