#pragma once

#include "com/interfaces.h"

namespace HVX::CopyHook::Com {

// The class factory of the copy hook: one static object that lives as long as the library.
class Factory final : public IClassFactory
{
public:
    STDMETHODIMP QueryInterface(REFIID interfaceId, void **object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID interfaceId, void **object) override;
    STDMETHODIMP LockServer(BOOL lock) override;
};

}
