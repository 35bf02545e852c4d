#pragma once

#include "copyhookglobal.h"

namespace HVX::CopyHook {

// What keeps the library loaded: living copy-hook objects and server locks, counted atomically because
// Explorer calls in on several threads.
class HVX_COPYHOOK_EXPORT ModuleState
{
public:
    static void objectCreated();
    static void objectDestroyed();
    // LockServer: true takes a lock, false gives one back.
    static void lockServer(bool lock);
    static std::int32_t objectCount();
    // DllCanUnloadNow: no object lives and no lock is held.
    static bool canUnloadNow();
};

}
