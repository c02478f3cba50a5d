#pragma once
// The base of the framework's objects handed to plug-ins: reference counted, the interface's
// parents answered by QueryInterface, and a private identity by which the framework knows its
// own objects when a plug-in hands one back.
#include <type_traits>

#include "platform/CodePage.h"
#include "shared/native/WebNativeIntf.h"

// Answers the framework's own object behind `p` (nullptr for an object that a plug-in made).
template <class T>
T* OwnWebObject(IInterface* p) {
    void* obj = nullptr;
    if (!p || p->QueryInterface(T::kOwnIID, &obj) != S_OK || !obj) return nullptr;
    static_cast<T*>(obj)->Release();  // the caller holds `p`, and so the object
    return static_cast<T*>(obj);
}

// Self: the implementing class; Intf: its interface (which descends from IWebBase).
template <class Self, class Intf>
class TWebBase : public TInterfacedObject<Intf> {
public:
    using TMainIntf = Intf;
    void* Implementor() override { return this; }
    HRESULT QueryInterface(const TGUID& iid, void** obj) override {
        if (!obj) return E_NOINTERFACE;
        if (iid == Self::kOwnIID) {
            this->AddRef();
            *obj = static_cast<Self*>(this);
            return S_OK;
        }
        if (iid == IWebBase::IID || (std::is_base_of_v<IWebStringMap, Intf> && iid == IWebStringMap::IID)) {
            this->AddRef();
            *obj = static_cast<Intf*>(this);
            return S_OK;
        }
        return TInterfacedObject<Intf>::QueryInterface(iid, obj);
    }
};

// A new reference for the caller, as an interface operation hands it out.
template <class I, class T>
I* NewWebRef(const TIntfPtr<T>& p) {
    if (!p) return nullptr;
    p->AddRef();
    return p.get();
}

inline std::string Utf8(const WideString& text) { return platform::Utf16ToUtf8(text); }
inline WideString Utf16(std::string_view text) { return platform::Utf8ToUtf16(text); }
