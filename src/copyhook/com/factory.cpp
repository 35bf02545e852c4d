#include "com/factory.h"

#include "com/copyhookobject.h"
#include "modulestate.h"

#include <new>

namespace HVX::CopyHook::Com {

STDMETHODIMP Factory::QueryInterface(REFIID interfaceId, void **object)
{
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(interfaceId, IID_IUnknown) || IsEqualIID(interfaceId, IID_IClassFactory)) {
        *object = static_cast<IClassFactory *>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The factory is static: references neither keep it nor free it.
STDMETHODIMP_(ULONG) Factory::AddRef()
{
    return 2;
}

STDMETHODIMP_(ULONG) Factory::Release()
{
    return 1;
}

STDMETHODIMP Factory::CreateInstance(IUnknown *outer, REFIID interfaceId, void **object)
{
    if (outer) {
        return CLASS_E_NOAGGREGATION;
    }
    auto *hook = new (std::nothrow) CopyHook;
    if (!hook) {
        return E_OUTOFMEMORY;
    }
    const HRESULT result = object ? hook->QueryInterface(interfaceId, object) : E_POINTER;
    // The starting reference goes: the object lives on only when the caller took one.
    hook->Release();
    return result;
}

STDMETHODIMP Factory::LockServer(BOOL lock)
{
    ModuleState::lockServer(lock != FALSE);
    return S_OK;
}

}
