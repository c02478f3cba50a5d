#pragma once
// One page's scripts in a Duktape heap: window (the global object), document.title,
// location.href, window.close(), window.status, window.open(), timers on the thread's loop,
// alert, console.log, window.external and the page objects the binding names. Main thread only.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/iecontrol/ScriptValue.h"

struct duk_hthread;

namespace iecontrol {

// What a page's window asks of the control that shows it.
class IPageHost {
public:
    virtual ~IPageHost() = default;
    virtual std::string PageUrl() = 0;
    virtual std::string PageTitle() = 0;
    virtual void SetPageTitle(const std::string& title) = 0;
    // location.href = url (the control navigates once the running script has returned).
    virtual void PageNavigate(const std::string& url) = 0;
    // window.close() (the page goes away once the running script has returned).
    virtual void PageClose() = 0;
    virtual std::string PageStatus() = 0;
    virtual void SetPageStatus(const std::string& text) = 0;
    virtual void PageOpen(const std::string& url, const std::string& name) = 0;
    virtual void PageAlert(const std::string& text) = 0;
    // A script of the page failed outside execScript (a timer, a kept function).
    virtual void PageScriptError(const std::string& message) = 0;
    virtual std::shared_ptr<IExternalBinding> PageExternal() = 0;
};

class TPageScript : public std::enable_shared_from_this<TPageScript> {
public:
    static std::shared_ptr<TPageScript> Create(IPageHost& host);
    ~TPageScript();
    TPageScript(const TPageScript&) = delete;
    TPageScript& operator=(const TPageScript&) = delete;

    // Runs code in the page; throws ECorvane with the script's error text. fileName names the
    // code in error texts.
    void Run(const std::string& code, const std::string& fileName);
    // The page is gone: its timers stop, its kept functions die, the heap is freed (after the
    // script that is running now, if any, has returned).
    void Close();
    bool Closed() const { return host_ == nullptr; }

    // Used by the heap's native functions and by kept functions.
    IPageHost* Host() const { return host_; }
    std::uintptr_t StartTimer(unsigned ms, bool repeat);
    void StopTimer(std::uintptr_t id);
    bool CallKept(std::int64_t id, const std::vector<TScriptValue>& args, TScriptValue* result);
    void ReleaseKept(std::int64_t id);
    std::shared_ptr<TScriptFunction> MakeKept(std::int64_t id);

private:
    explicit TPageScript(IPageHost& host);
    void Setup();
    void FireTimer(std::uintptr_t id, bool repeat);
    // Calls bootstrap helper `name` with the values on top of the stack; answers the error text.
    bool CallHelper(const char* name, int nargs, std::string& error);
    void FreeHeapWhenIdle();

    IPageHost* host_;
    duk_hthread* ctx_ = nullptr;
    int depth_ = 0;
    std::set<std::uintptr_t> timers_;
};

}  // namespace iecontrol
