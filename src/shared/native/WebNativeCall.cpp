/*
 * Turns a host request into a call on a registered class: the sub-path names the class, the
 * request method names the method, and the call runs through the context's Invoke. The registry
 * owns the entries, and a kept instance lives in its entry, while a per-call one is freed after
 * the call. What the method raises is carried back to the calling thread, where the exported entry
 * turns it into an error answer. A second entry answers with an embedded script.
 */
#include "shared/native/WebNativeCall.h"

#include "platform/CodePage.h"
#include "shared/native/NativeResources.h"

std::atomic<bool> NativeCanUnloadDefault{false};

std::string FoldNativeName(std::string_view name) { return platform::LowerAscii(name); }

const TNativeMethod* TNativeClassRef::FindMethod(std::u16string_view name) const {
    auto it = Methods.find(FoldNativeName(platform::Utf16ToUtf8(name)));
    return it == Methods.end() ? nullptr : &it->second;
}

bool TNativeClassRegistry::Add(std::string_view className, std::unique_ptr<NativeClassEntry> entry) {
    std::string key = FoldNativeName(className);
    if (!entry || FIndex.count(key)) return false;
    // The index holds a bare pointer and FEntries owns the entry; moving the unique_ptr afterwards
    // leaves the entry's address unchanged.
    FIndex.emplace(std::move(key), entry.get());
    FEntries.push_back(std::move(entry));
    return true;
}

NativeClassEntry* TNativeClassRegistry::Find(std::u16string_view className) const {
    auto it = FIndex.find(FoldNativeName(platform::Utf16ToUtf8(className)));
    return it == FIndex.end() ? nullptr : it->second;
}

void TNativeClassRegistry::Clear() {
    // The index is emptied first, so that no name leads to an entry while it is being freed.
    FIndex.clear();
    while (!FEntries.empty()) {
        // The entry leaves the vector before its instance's destructor runs, so the loop shrinks
        // whatever that destructor does.
        std::unique_ptr<NativeClassEntry> last = std::move(FEntries.back());
        FEntries.pop_back();
        FreeNativeClassEntry(std::move(last));
    }
}

TNativeClassRegistry& NativeClassRegistry() {
    // Made on first use, so static initialisers can register classes whatever order they run in.
    static TNativeClassRegistry registry;
    return registry;
}

void FreeNativeClassEntry(std::unique_ptr<NativeClassEntry> entry) noexcept {
    if (!entry) return;
    // An instance the registry does not own is left alone here; its maker has to free it.
    if (entry->Singleton && entry->OwnsInstance && entry->Instance) {
        try {
            entry->ClassRef.FreeInstance(std::exchange(entry->Instance, nullptr));
        } catch (...) {
        }
    }
    try {
        entry.reset();
    } catch (...) {
    }
}

void TThreadMethodObject::Invoke() noexcept {
    try {
        FMethod();
    } catch (...) {
        FError = std::current_exception();
    }
}

void TThreadMethodObject::Run(void* self) noexcept { static_cast<TThreadMethodObject*>(self)->Invoke(); }

void TThreadMethodObject::RaiseKept() {
    // The exchange empties the slot, so a second call raises nothing.
    if (FError) std::rethrow_exception(std::exchange(FError, nullptr));
}

void InvokeNativeMethod(IWebContext* Context, std::function<void()> Proc, bool InMainThread) {
    auto wrapper = std::make_unique<TThreadMethodObject>(std::move(Proc));
    // The host gets the wrapper's bare address, so the wrapper has to live until Invoke returns,
    // which is after the procedure has run.
    Context->Invoke(wrapper->AsThreadMethod(), InMainThread);
    wrapper->RaiseKept();
}

namespace {

// Answers an error without letting anything out of the entry.
void AnswerError(IWebResponse* Response, const WideString& message) noexcept {
    // Error is a host call that may raise itself; leaving the noexcept function that way would end
    // the process.
    try {
        if (Response) Response->Error(message);
    } catch (...) {
    }
}

bool LoadResource(IWebContext* Context, IWebRequest* Request, IWebResponse* Response, bool& CanUnload) {
    WideString subPath = Request->GetSubPath();
    NativeClassEntry* entry = NativeClassRegistry().Find(subPath);
    if (!entry) {
        Response->UpdateFmt(404, u"[%s] not found!", {TVarRec::Wide(subPath)});
        return false;
    }
    WideString method = Request->GetMethod();
    const TNativeMethod* call = entry->ClassRef.FindMethod(method);
    if (!call) {
        Response->UpdateFmt(404, u"[%s] not found [%s] method!", {TVarRec::Wide(subPath), TVarRec::Wide(method)});
        return false;
    }
    // An object made for this call alone goes with the call, also when the method raises.
    std::unique_ptr<void, void (*)(void*)> perCall(nullptr, entry->ClassRef.FreeInstance);
    // Set when an instance was supplied at registration or a singleton was made by an earlier
    // call.
    void* self = entry->Instance;
    if (!self) {
        self = entry->ClassRef.NewInstance();
        if (entry->Singleton) {
            entry->Instance = self;
            // The kept instance depends on the library's code, so the host is told not to unload
            // it from now on.
            NativeCanUnloadDefault = false;
        } else {
            perCall.reset(self);
        }
    }
    // Capturing by reference works because Invoke returns only after the method has run. The flag
    // is inverted: RunInCallerThread false asks for the main thread.
    InvokeNativeMethod(
        Context, [&] { (*call)(self, Context, Request, Response); }, !entry->RunInCallerThread);
    try {
        perCall.reset();
    } catch (...) {
    }
    // Read after the method and the per-call destructor have run, so a change either makes to the
    // flag counts for this call.
    CanUnload = NativeCanUnloadDefault;
    return true;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool ResourceRequire(IWebRequest* Request, IWebResponse* Response) {
    const std::string_view* bytes = FindNativeResource("js", "NativeRequire");
    if (!bytes) {
        Response->Update(404, u"resource [NativeRequire.js] not found!");
        return false;
    }
    // With or without a byte-order mark the text is UTF-8, the system's 8-bit code page.
    std::string text(bytes->substr(bytes->substr(0, 3) == kUtf8Bom ? 3 : 0));
    // The position found in the lowercased copy is used on the original, which relies on
    // lowercasing keeping the length. Only the first "%url%", five characters in any letter case,
    // is replaced.
    std::size_t at = platform::LowerAscii(text).find("%url%");
    if (at != std::string::npos) text.replace(at, 5, platform::Utf16ToUtf8(Request->GetUrl()));
    TIntfPtr<IWebPostData> body = TIntfPtr<IWebPostData>::Adopt(Response->GetBody());
    body->SetS(platform::Utf8ToUtf16(text));
    Response->SetMimeType(u"application/javascript");
    Response->OK(u"");
    return true;
}

}  // namespace

extern "C" bool NativeLoadResource(IWebContext* Context, IWebRequest* Request, IWebResponse* Response,
                                   bool& CanUnload) noexcept {
    // Set before the argument test, so that an early return also leaves the caller a defined
    // value.
    CanUnload = NativeCanUnloadDefault;
    if (!Context || !Request || !Response) return false;
    try {
        return LoadResource(Context, Request, Response, CanUnload);
    } catch (const std::exception& e) {
        AnswerError(Response, platform::Utf8ToUtf16(e.what()));
    } catch (...) {
        AnswerError(Response, u"");
    }
    return false;
}

extern "C" bool NativeResourceRequire(IWebContext* Context, IWebRequest* Request, IWebResponse* Response) noexcept {
    // Context plays no part in the answer, so a null one is accepted.
    if (!Request || !Response) return false;
    try {
        return ResourceRequire(Request, Response);
    } catch (const std::exception& e) {
        AnswerError(Response, platform::Utf8ToUtf16(e.what()));
    } catch (...) {
        AnswerError(Response, u"");
    }
    return false;
}
