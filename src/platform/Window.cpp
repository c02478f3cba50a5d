/*
 * Ties each window of this process, a LocalWindow with its procedure and queue, to an entry in the
 * user's shared window table. Creation adds the table entry first, because that yields the handle,
 * and then registers the local object under it. Destruction runs WM_DESTROY, stops the timers, and
 * drops the local object and then the entry. The getters, setters and searches go through the
 * table, so they also reach windows of other processes, and they turn an exception from it into
 * false, 0 or an empty answer. Creation and DestroyWindow let such an exception through.
 */
#include "platform/Window.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/LocalWindows.h"
#include "platform/MessageTransport.h"
#include "platform/Process.h"
#include "platform/ThreadQueue.h"
#include "platform/WindowTable.h"

namespace platform {

using namespace detail;

namespace {

// Adapts a plain function to the WindowProc interface. An empty function is allowed and answers 0
// to every message.
class FunctionProc : public WindowProc {
public:
    explicit FunctionProc(WindowFunction fn) : fn_(std::move(fn)) {}
    LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        return fn_ ? fn_(hwnd, msg, wParam, lParam) : 0;
    }

private:
    WindowFunction fn_;
};

// Shared by both CreateWindow forms. `proc` is the object that gets called; `owned` is either
// empty, when the caller keeps the procedure alive, or holds that same object so that it lives as
// long as the LocalWindow.
HWND Create(const WindowParams& params, WindowProc* proc, std::unique_ptr<WindowProc> owned) {
    if (!proc) throw ECorvane("CreateWindow: no window procedure");
    EnsureTransport();
    auto queue = CurrentQueue();
    WindowFacts facts;
    facts.tid = GetCurrentThreadId();
    facts.owner = params.owner;
    facts.parent = params.parent;
    facts.visible = params.visible;
    facts.className = params.className;
    facts.title = params.title;
    auto w = std::make_shared<LocalWindow>();
    w->proc = proc;
    w->owned = std::move(owned);
    w->queue = queue;
    w->tid = facts.tid;
    // Add throws when the table is full. Nothing has been registered locally by then, so there is
    // nothing to undo.
    w->handle = GetWindowTable().Add(facts);
    // Copied out first, because the next line gives `w` away.
    HWND handle = w->handle;
    AddLocalWindow(std::move(w));
    return handle;
}

// Destroys a window of the calling thread.
void DestroyHere(const std::shared_ptr<LocalWindow>& w) {
    if (w->destroying) return;  // DestroyWindow from its own WM_DESTROY
    w->destroying = true;
    // The window is still registered and still in the table here, so the procedure can use its
    // handle, for instance to read its title, while it handles WM_DESTROY.
    CallProcedure(*w, WM_DESTROY, 0, 0, CurrentPid(), false);
    // The queue is held weakly: when it is already gone, it has no timers left to stop.
    if (auto q = w->queue.lock()) q->KillWindowTimers(w->handle);
    RemoveLocalWindow(w->handle);
    GetWindowTable().Remove(w->handle);
}

// Folds an exception into false, so the callers' false means either no such window or a table that
// could not be used.
bool Safe(const std::function<bool()>& fn) {
    try {
        return fn();
    } catch (const std::exception&) {
        return false;
    }
}

// One field of a window's entry; the field's empty value for an unknown window or an unreadable table.
template <class T>
T FactOf(HWND hwnd, T WindowFacts::*field) {
    try {
        auto f = GetWindowTable().Get(hwnd);
        // `field` picks the member and thereby the answer's type: &WindowFacts::title gives "" for
        // an unknown handle, &WindowFacts::owner gives 0.
        return f ? (*f).*field : T();
    } catch (const std::exception&) {
        return T();
    }
}

}  // namespace

std::uint32_t GetCurrentThreadId() { return static_cast<std::uint32_t>(::syscall(SYS_gettid)); }

HWND CreateWindow(const WindowParams& params, WindowProc* proc) { return Create(params, proc, nullptr); }

HWND CreateWindow(const WindowParams& params, WindowFunction fn) {
    auto owned = std::make_unique<FunctionProc>(std::move(fn));
    // Taken before the move, which empties `owned` but leaves the object at the same address.
    WindowProc* proc = owned.get();
    return Create(params, proc, std::move(owned));
}

// On the window's own thread the work is done directly. From another thread it is queued to the
// window's thread as a call, and this thread waits on its own queue until the reply is marked
// done.
bool DestroyWindow(HWND hwnd) {
    auto w = FindLocalWindow(hwnd);
    if (!w) return false;
    if (w->tid == GetCurrentThreadId()) {
        DestroyHere(w);
        return true;
    }
    auto queue = w->queue.lock();
    auto state = std::make_shared<SendState>();
    state->waiter = CurrentQueue();
    QueueItem item;
    item.kind = QueueItem::Kind::Call;
    item.call = [w] {
        // The window may have been destroyed between queueing and running, so it is looked up
        // again. The captured shared pointer keeps the object itself valid until then.
        if (FindLocalWindow(w->handle)) DestroyHere(w);
    };
    item.reply = state;
    if (!queue || !queue->PushSent(std::move(item))) {
        // Its thread has ended: nothing can run the procedure any more.
        RemoveLocalWindow(hwnd);
        GetWindowTable().Remove(hwnd);
        return true;
    }
    state->waiter->WaitServing([&] { return state->done.load(std::memory_order_acquire); }, -1, -1);
    return true;
}

WindowProc* SetWindowProcedure(HWND hwnd, WindowProc* proc) {
    auto w = FindLocalWindow(hwnd);
    if (!w || !proc) return nullptr;
    // Only the pointer that is called changes. `owned` is left alone, which is why a former
    // function procedure can still be called by the new one.
    return w->proc.exchange(proc);
}

bool IsWindow(HWND hwnd) {
    // A window of this process is answered without going to the shared table.
    if (FindLocalWindow(hwnd)) return true;
    return Safe([&] { return GetWindowTable().Get(hwnd).has_value(); });
}

bool SetWindowText(HWND hwnd, const std::string& title) {
    return Safe([&] { return GetWindowTable().SetTitle(hwnd, title); });
}

std::string GetWindowText(HWND hwnd) { return FactOf(hwnd, &WindowFacts::title); }

std::string GetClassName(HWND hwnd) { return FactOf(hwnd, &WindowFacts::className); }

bool ShowWindow(HWND hwnd, int nCmdShow) {
    try {
        // Every command but SW_HIDE counts as visible, SW_SHOWMINIMIZED included. False means
        // hidden before or no such window.
        return GetWindowTable().SetVisible(hwnd, nCmdShow != SW_HIDE).value_or(false);
    } catch (const std::exception&) {
        return false;
    }
}

bool IsWindowVisible(HWND hwnd) { return FactOf(hwnd, &WindowFacts::visible); }

HWND GetWindowOwner(HWND hwnd) { return FactOf(hwnd, &WindowFacts::owner); }

bool SetWindowOwner(HWND hwnd, HWND owner) {
    return Safe([&] { return GetWindowTable().SetOwner(hwnd, owner); });
}

HWND GetParent(HWND hwnd) { return FactOf(hwnd, &WindowFacts::parent); }

bool SetWindowNativeId(HWND hwnd, std::uint32_t nativeWindow) {
    return Safe([&] { return GetWindowTable().SetNativeWindow(hwnd, nativeWindow); });
}

std::uint32_t GetWindowNativeId(HWND hwnd) { return FactOf(hwnd, &WindowFacts::nativeWindow); }

HWND SetParent(HWND hwnd, HWND parent) {
    try {
        // 0 stands both for a window that was top-level and for an unknown handle.
        return GetWindowTable().SetParent(hwnd, parent).value_or(0);
    } catch (const std::exception&) {
        return 0;
    }
}

HWND FindWindow(const std::string& className, const std::string& title) {
    try {
        // TopLevel is sorted by age, so the first match is the oldest. FindWindow("", "Editor")
        // finds a window titled "EDITOR" whatever its class; two empty texts give the oldest
        // top-level window.
        for (const auto& f : GetWindowTable().TopLevel())
            if ((className.empty() || SameTextAscii(f.className, className)) &&
                (title.empty() || SameTextAscii(f.title, title)))
                return f.handle;
    } catch (const std::exception&) {
    }
    return 0;
}

void EnumWindows(const std::function<bool(HWND)>& callback) {
    std::vector<WindowFacts> all;
    try {
        all = GetWindowTable().TopLevel();
    } catch (const std::exception&) {
        return;
    }
    // Walks a copy, so a window may be gone by the time its handle is passed on. The calls stand
    // outside the try block, so an exception from the callback reaches the caller.
    for (const auto& f : all)
        if (!callback(f.handle)) return;
}

std::uint32_t GetWindowThreadProcessId(HWND hwnd, std::uint32_t* pid) {
    // Cleared first, so that *pid is 0 on each failing path.
    if (pid) *pid = 0;
    try {
        auto f = GetWindowTable().Get(hwnd);
        if (!f) return 0;
        if (pid) *pid = f->pid;
        return f->tid;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace platform
