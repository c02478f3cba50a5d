#pragma once
// The plug-in side of the native contract: a library carries it to turn a request into a call of
// a method of one of its own classes. The library registers its classes when it is loaded
// (RegisterNativeClass from a static initialiser); the entries only read the registry.
#include <atomic>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shared/native/WebNativeIntf.h"

#define CORVANE_NATIVE_EXPORT __attribute__((visibility("default")))

// The registry's key of a class or method name: letter case does not count.
std::string FoldNativeName(std::string_view name);

// A published method, called on an instance of its class.
using TNativeMethod = std::function<void(void* Self, IWebContext* Context, IWebRequest* Request,
                                         IWebResponse* Response)>;

// A class as the registry knows it: how to make and free an instance, and its published methods
// by name (letter case ignored).
struct TNativeClassRef {
    void* (*NewInstance)() = nullptr;
    void (*FreeInstance)(void* Instance) = nullptr;
    std::unordered_map<std::string, TNativeMethod> Methods;  // keys folded to lower case

    const TNativeMethod* FindMethod(std::u16string_view name) const;
};

struct NativeClassEntry {
    TNativeClassRef ClassRef;
    bool RunInCallerThread = false;  // false: the method runs on the host's main thread
    bool Singleton = false;          // one instance, made on first use and kept
    bool OwnsInstance = false;       // the registry frees the kept instance with the entry
    void* Instance = nullptr;
};

// Class names to entries, letter case ignored. Entries are freed last to first.
class TNativeClassRegistry {
public:
    TNativeClassRegistry() = default;
    TNativeClassRegistry(const TNativeClassRegistry&) = delete;
    TNativeClassRegistry& operator=(const TNativeClassRegistry&) = delete;
    ~TNativeClassRegistry() { Clear(); }

    // False (and nothing kept) when the name is taken already.
    bool Add(std::string_view className, std::unique_ptr<NativeClassEntry> entry);
    NativeClassEntry* Find(std::u16string_view className) const;
    void Clear();

private:
    std::vector<std::unique_ptr<NativeClassEntry>> FEntries;
    std::unordered_map<std::string, NativeClassEntry*> FIndex;
};

// The module's registry, made on first use.
TNativeClassRegistry& NativeClassRegistry();

// Frees a kept instance (singleton, owned), then the entry; errors are ignored.
void FreeNativeClassEntry(std::unique_ptr<NativeClassEntry> entry) noexcept;

// What NativeLoadResource reports in CanUnload. Plug-in code may set it; making a singleton
// instance sets it to false.
extern std::atomic<bool> NativeCanUnloadDefault;

// Turns a procedure into the method pointer that IWebContext::Invoke takes. An exception the
// procedure raises is kept, so that it reaches the waiting thread instead of the host's loop.
class TThreadMethodObject {
public:
    explicit TThreadMethodObject(std::function<void()> AMethod) : FMethod(std::move(AMethod)) {}
    void Invoke() noexcept;
    TThreadMethod AsThreadMethod() { return {&TThreadMethodObject::Run, this}; }
    // Raises, on the calling thread, what the procedure raised.
    void RaiseKept();

private:
    static void Run(void* self) noexcept;
    std::function<void()> FMethod;
    std::exception_ptr FError;
};

// Runs Proc through Context->Invoke; an exception raised by Proc, on whichever thread it ran,
// comes out of this call.
void InvokeNativeMethod(IWebContext* Context, std::function<void()> Proc, bool InMainThread);

template <class T>
using TNativeMethodOf = void (T::*)(IWebContext* Context, IWebRequest* Request, IWebResponse* Response);

struct TNativeClassOptions {
    bool RunInCallerThread = false;
    bool Singleton = false;
    bool OwnsInstance = true;
};

// Registers T under className. A new instance is value-initialised (new T()), so a class without
// a constructor of its own starts with every field zero. Instance: one made in advance, or none.
template <class T>
bool RegisterNativeClass(std::string_view className,
                         std::initializer_list<std::pair<std::string_view, TNativeMethodOf<T>>> methods,
                         TNativeClassOptions options = {}, T* instance = nullptr) {
    auto entry = std::make_unique<NativeClassEntry>();
    entry->ClassRef.NewInstance = [] { return static_cast<void*>(new T()); };
    entry->ClassRef.FreeInstance = [](void* p) { delete static_cast<T*>(p); };
    for (const auto& [name, method] : methods) {
        TNativeMethodOf<T> m = method;
        entry->ClassRef.Methods[FoldNativeName(name)] = [m](void* self, IWebContext* c, IWebRequest* q,
                                                            IWebResponse* r) { (static_cast<T*>(self)->*m)(c, q, r); };
    }
    entry->RunInCallerThread = options.RunInCallerThread;
    entry->Singleton = options.Singleton;
    entry->OwnsInstance = options.OwnsInstance;
    entry->Instance = instance;
    return NativeClassRegistry().Add(className, std::move(entry));
}

// The two entries. Neither lets any exception out.
extern "C" {
CORVANE_NATIVE_EXPORT bool NativeLoadResource(IWebContext* Context, IWebRequest* Request,
                                              IWebResponse* Response, bool& CanUnload) noexcept;
CORVANE_NATIVE_EXPORT bool NativeResourceRequire(IWebContext* Context, IWebRequest* Request,
                                                 IWebResponse* Response) noexcept;
}
