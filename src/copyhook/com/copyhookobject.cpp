#include "com/copyhookobject.h"

#include "modulestate.h"
#include "operationcheck.h"
#include "win32registry.h"
#include "win32shellcalls.h"

#include <shellapi.h>

namespace HVX::CopyHook::Com {

static_assert(OperationMove == FO_MOVE && OperationCopy == FO_COPY && OperationDelete == FO_DELETE && OperationRename == FO_RENAME);

CopyHook::CopyHook()
{
    ModuleState::objectCreated();
}

CopyHook::~CopyHook()
{
    ModuleState::objectDestroyed();
}

STDMETHODIMP CopyHook::QueryInterface(REFIID interfaceId, void **object)
{
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(interfaceId, IID_IUnknown) || IsEqualIID(interfaceId, copyHookInterfaceId)) {
        *object = static_cast<ICopyHookW *>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CopyHook::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&_references));
}

STDMETHODIMP_(ULONG) CopyHook::Release()
{
    const LONG references = InterlockedDecrement(&_references);
    if (references == 0) {
        delete this;
    }
    return static_cast<ULONG>(references);
}

// The flags and the attribute words are not consulted: the boxes appear even for operations without
// confirmation.
STDMETHODIMP_(UINT) CopyHook::CopyCallback(HWND window, UINT operation, UINT, PCWSTR source, DWORD, PCWSTR destination, DWORD)
{
    Win32Registry registry;
    Win32ShellCalls shell;
    return static_cast<UINT>(copyCallback(window, operation, reinterpret_cast<const char16_t *>(source),
        reinterpret_cast<const char16_t *>(destination), registry, shell));
}

}
