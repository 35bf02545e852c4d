#pragma once

#include "com/interfaces.h"

namespace HVX::CopyHook::Com {

// The object Explorer asks before it moves, copies, renames or deletes a folder. It keeps nothing but its
// reference count: each question reads the protected folders anew.
class CopyHook final : public ICopyHookW
{
public:
    CopyHook();
    ~CopyHook();

    STDMETHODIMP QueryInterface(REFIID interfaceId, void **object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP_(UINT) CopyCallback(HWND window, UINT operation, UINT flags, PCWSTR source, DWORD sourceAttributes, PCWSTR destination,
        DWORD destinationAttributes) override;

private:
    LONG _references = 1;
};

}
