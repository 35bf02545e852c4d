#include "modulestate.h"

#include <atomic>

namespace HVX::CopyHook {

namespace {
    std::atomic<std::int32_t> objects{0};
    std::atomic<std::int32_t> locks{0};
}

void ModuleState::objectCreated()
{
    ++objects;
}

void ModuleState::objectDestroyed()
{
    --objects;
}

void ModuleState::lockServer(bool lock)
{
    if (lock) {
        ++locks;
    } else {
        --locks;
    }
}

std::int32_t ModuleState::objectCount()
{
    return objects.load();
}

bool ModuleState::canUnloadNow()
{
    return objects.load() == 0 && locks.load() == 0;
}

}
