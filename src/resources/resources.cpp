#include "resources/resources.h"

namespace HVX::Resources {

void initResources()
{
}

}
