#include "classid.h"
#include "com/factory.h"
#include "modulestate.h"

#include <cstring>

namespace {
HMODULE moduleHandle = nullptr;
HVX::CopyHook::Com::Factory factory;

bool isCopyHookClass(REFCLSID classIdentifier)
{
    static_assert(sizeof(CLSID) == sizeof(HVX::CopyHook::Guid));
    CLSID ours;
    std::memcpy(&ours, &HVX::CopyHook::classId, sizeof ours);
    return IsEqualCLSID(classIdentifier, ours) != FALSE;
}
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        moduleHandle = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID classIdentifier, REFIID interfaceId, LPVOID *object)
{
    if (!isCopyHookClass(classIdentifier)) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(interfaceId, IID_IUnknown) || IsEqualIID(interfaceId, IID_IClassFactory)) {
        *object = static_cast<IClassFactory *>(&factory);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDAPI DllCanUnloadNow()
{
    return HVX::CopyHook::ModuleState::canUnloadNow() ? S_OK : S_FALSE;
}
