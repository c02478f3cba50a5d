#pragma once
// Reference-counted interfaces of the engine seam. Both sides of the module boundary are built
// by this project with one compiler, so the abstract classes cross it as they are.
#include <atomic>
#include <utility>

namespace engine {

class ICefBase {
public:
    virtual void AddRef() const = 0;
    // True when this was the last reference and the object is gone.
    virtual bool Release() const = 0;
protected:
    virtual ~ICefBase() = default;
};

// Implements the counting for one interface; objects start with no reference.
template <class I>
class CefRefCounted : public I {
public:
    void AddRef() const override { refs_.fetch_add(1, std::memory_order_relaxed); }
    bool Release() const override {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
            return true;
        }
        return false;
    }
private:
    mutable std::atomic<int> refs_{0};
};

template <class T>
class CefRefPtr {
public:
    CefRefPtr() = default;
    CefRefPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
    CefRefPtr(const CefRefPtr& o) : CefRefPtr(o.p_) {}
    CefRefPtr(CefRefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    CefRefPtr(const CefRefPtr<U>& o) : CefRefPtr(o.get()) {}
    ~CefRefPtr() { if (p_) p_->Release(); }
    CefRefPtr& operator=(CefRefPtr o) noexcept { std::swap(p_, o.p_); return *this; }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const CefRefPtr& o) const { return p_ == o.p_; }
private:
    T* p_ = nullptr;
};

}  // namespace engine
