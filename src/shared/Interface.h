#pragma once
// Reference-counted interfaces identified by GUIDs, shared by libraries built together:
// QueryInterface, AddRef and Release come first in every interface's table, in that order.
#include <atomic>
#include <cstdint>
#include <utility>

struct TGUID {
    std::uint32_t D1;
    std::uint16_t D2;
    std::uint16_t D3;
    std::uint8_t D4[8];

    friend constexpr bool operator==(const TGUID& a, const TGUID& b) {
        if (a.D1 != b.D1 || a.D2 != b.D2 || a.D3 != b.D3) return false;
        for (int i = 0; i < 8; ++i)
            if (a.D4[i] != b.D4[i]) return false;
        return true;
    }
};

using HRESULT = std::int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

class IInterface {
public:
    static constexpr TGUID IID = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    // On success *obj holds a new reference.
    virtual HRESULT QueryInterface(const TGUID& iid, void** obj) = 0;
    virtual std::int32_t AddRef() = 0;
    virtual std::int32_t Release() = 0;

protected:
    // Objects go away through Release only.
    ~IInterface() = default;
};

// Holds one reference; copies take another, destruction drops it.
template <typename T>
class TIntfPtr {
public:
    TIntfPtr() = default;
    TIntfPtr(std::nullptr_t) {}
    // Takes a reference of its own.
    explicit TIntfPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
    TIntfPtr(const TIntfPtr& o) : TIntfPtr(o.p_) {}
    TIntfPtr(TIntfPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~TIntfPtr() { reset(); }
    TIntfPtr& operator=(TIntfPtr o) noexcept { std::swap(p_, o.p_); return *this; }

    // Adopts a reference the caller already owns (an interface operation's result).
    static TIntfPtr Adopt(T* p) { TIntfPtr r; r.p_ = p; return r; }
    // Gives the reference away to the caller.
    T* Detach() { return std::exchange(p_, nullptr); }

    void reset() { if (T* p = std::exchange(p_, nullptr)) p->Release(); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// The reference count of an implementation: starts at no references, changed atomically,
// the object deletes itself when the last one goes.
template <typename... Interfaces>
class TInterfacedObject : public Interfaces... {
public:
    std::int32_t AddRef() override { return ++refCount_; }
    std::int32_t Release() override {
        std::int32_t left = --refCount_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT QueryInterface(const TGUID& iid, void** obj) override {
        if (!obj) return E_NOINTERFACE;
        *obj = nullptr;
        if (!Find<Interfaces...>(iid, obj)) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

protected:
    TInterfacedObject() = default;
    TInterfacedObject(const TInterfacedObject&) = delete;
    TInterfacedObject& operator=(const TInterfacedObject&) = delete;
    virtual ~TInterfacedObject() = default;

private:
    template <typename First, typename... Rest>
    bool Find(const TGUID& iid, void** obj) {
        if (iid == First::IID || iid == IInterface::IID) {
            *obj = static_cast<First*>(this);
            return true;
        }
        if constexpr (sizeof...(Rest) > 0) return Find<Rest...>(iid, obj);
        return false;
    }

    std::atomic<std::int32_t> refCount_{0};
};
