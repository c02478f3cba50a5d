/*
 * Keeps this process's map from window handle to LocalWindow under one mutex and calls window
 * procedures. A queued message enters through DeliverQueued, which checks that its window still
 * belongs to the thread and rebuilds copied data, then goes on to CallProcedure. That records the
 * sender in a thread-local for the length of the call, where CurrentSenderPid and CurrentInSend
 * read it.
 */
#include "platform/LocalWindows.h"

#include <unistd.h>

#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/WindowTable.h"

namespace platform::detail {

namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<HWND, std::shared_ptr<LocalWindow>> windows;
};
Registry* gWindows = new Registry;  // never freed: threads may end after static destructors

// The defaults are what a thread sees outside any procedure call.
struct Dispatch {
    std::uint32_t senderPid = 0;
    bool inSend = false;
};
thread_local Dispatch tDispatch;

// A forked child starts with an empty registry: the old mutex may have been held by a thread that
// does not exist in the child.
struct ForkReset {
    ForkReset() {
        pthread_atfork(nullptr, nullptr, [] { gWindows = new Registry; });
    }
} gForkReset;

}  // namespace

// The shared pointer is copied under the lock, so the entry outlives a removal by another thread
// while the caller still uses it.
std::shared_ptr<LocalWindow> FindLocalWindow(HWND hwnd) {
    Registry* r = gWindows;
    std::lock_guard<std::mutex> g(r->lock);
    auto it = r->windows.find(hwnd);
    return it == r->windows.end() ? nullptr : it->second;
}

void AddLocalWindow(std::shared_ptr<LocalWindow> window) {
    Registry* r = gWindows;
    std::lock_guard<std::mutex> g(r->lock);
    // std::move is only a cast here; the handle is read for the key before the assignment empties
    // `window`. An entry already under that handle is replaced.
    r->windows[window->handle] = std::move(window);
}

std::shared_ptr<LocalWindow> RemoveLocalWindow(HWND hwnd) {
    Registry* r = gWindows;
    std::lock_guard<std::mutex> g(r->lock);
    auto it = r->windows.find(hwnd);
    if (it == r->windows.end()) return nullptr;
    // Moved out rather than destroyed here, so that a procedure owned by the window does not run
    // its destructor under the registry lock.
    auto w = std::move(it->second);
    r->windows.erase(it);
    return w;
}

LRESULT CallProcedure(LocalWindow& window, UINT msg, WPARAM wParam, LPARAM lParam, std::uint32_t senderPid,
                      bool inSend) {
    WindowProc* proc = window.proc;
    if (!proc) return 0;
    // Calls nest: if a message from process 100 leads to one from process 200, the inner call sees
    // 200 and the outer one sees 100 again afterwards.
    Dispatch saved = tDispatch;
    tDispatch = Dispatch{senderPid, inSend};
    LRESULT result = 0;
    try {
        result = proc->WndProc(window.handle, msg, wParam, lParam);
    } catch (const std::exception& e) {
        ReportDispatchError(e.what());
    } catch (...) {
        ReportDispatchError("unknown exception");
    }
    tDispatch = saved;
    return result;
}

LRESULT DeliverQueued(QueueItem& item, std::uint32_t tid, MessageError* error) {
    auto w = FindLocalWindow(item.hwnd);
    // The window may have gone while the message was queued.
    if (!w || w->tid != tid || !w->proc) {
        *error = MessageError::InvalidWindow;
        return 0;
    }
    LPARAM lParam = item.lParam;
    // Declared outside the branch because lParam points to it until CallProcedure returns. lpData
    // points into the item's own bytes, so a procedure that wants them longer must copy them.
    COPYDATASTRUCT data;
    if (item.remote) {
        if (item.msg == WM_COPYDATA) {
            if (!item.hasCopyData) {
                *error = MessageError::Refused;
                return 0;
            }
            data.dwData = item.copyCode;
            data.cbData = static_cast<std::uint32_t>(item.copyBytes.size());
            data.lpData = item.copyBytes.empty() ? nullptr : item.copyBytes.data();
            lParam = reinterpret_cast<LPARAM>(&data);
        } else if (w->proc->CarriesPointer(item.msg, item.wParam, item.lParam)) {
            // Its parameters would be addresses in the sender's memory.
            *error = MessageError::Refused;
            return 0;
        }
    }
    return CallProcedure(*w, item.msg, item.wParam, lParam, item.senderPid, item.reply || item.remoteReply);
}

void ForgetThreadWindows(std::uint32_t tid) {
    // Handles are collected first and removed from the window table after the registry lock is
    // released. A removal that throws does not stop the others.
    std::vector<HWND> gone;
    {
        Registry* r = gWindows;
        std::lock_guard<std::mutex> g(r->lock);
        for (auto it = r->windows.begin(); it != r->windows.end();) {
            if (it->second->tid == tid) {
                gone.push_back(it->first);
                it = r->windows.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (HWND h : gone) {
        try {
            GetWindowTable().Remove(h);
        } catch (...) {
        }
    }
}

std::uint32_t CurrentSenderPid() { return tDispatch.senderPid; }
bool CurrentInSend() { return tDispatch.inSend; }

}  // namespace platform::detail

namespace platform {

// WM_COPYDATA is not listed: DeliverQueued handles it before asking here.
bool WindowProc::CarriesPointer(UINT msg, WPARAM, LPARAM) const {
    return msg == WM_CREATE || msg == WM_SETTEXT || msg == WM_GETTEXT;
}

}  // namespace platform
