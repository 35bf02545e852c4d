/*
 * Answers from one process-wide flag, false until the testing setter changes it.
 */
#include "platform/package.h"

namespace {
bool packagedForTesting = false;
}

namespace HVX::PlatformLayer {

bool isPackagedApplication()
{
    return packagedForTesting;
}

void setPackagedApplicationForTesting(bool packaged)
{
    packagedForTesting = packaged;
}

}
