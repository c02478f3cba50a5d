/*
 * Runs plug-in calls, and offers one background thread on which callers can queue them.
 * CallNativePlugin gets the library from the cache or loads it, counts itself in RefCount, calls
 * one of the two entries and turns the outcome into an answer. When the last running call ends and
 * unloading is allowed, the library leaves the cache. The queue is served in order by a thread
 * that starts with the first work item.
 */
#include "Hostcore/native/NativePluginCall.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "Hostcore/native/NativePluginLibrary.h"
#include "Hostcore/native/NativeSchemeState.h"
#include "Hostcore/native/WebContext.h"
#include "Hostcore/native/WebRequest.h"
#include "platform/CodePage.h"
#include "platform/Error.h"

namespace {

WideString Text(const std::string& s) { return platform::Utf8ToUtf16(s); }

// The lock guards all the other fields; the worker holds it to take an item and to count it off,
// not while the item runs.
struct TWorker {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    // Items waiting plus the one running, so it can be one more than the queue's length.
    int pending = 0;
    bool started = false;
};

TWorker& Worker() {
    static TWorker* worker = new TWorker;  // its thread lives to the process's end
    return *worker;
}

void WorkerLoop() {
    TWorker& w = Worker();
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock guard(w.lock);
            w.wake.wait(guard, [&] { return !w.queue.empty(); });
            work = std::move(w.queue.front());
            w.queue.pop_front();
        }
        // An exception leaving the thread function would end the process; caught here, it also
        // lets pending be counted down.
        try {
            work();
        } catch (...) {
        }
        std::lock_guard guard(w.lock);
        --w.pending;
    }
}

// Finds the library in the cache or loads it; fills the response and answers null on failure.
std::shared_ptr<TNativePlugin> LoadedPlugin(const std::string& path, TWebResponse& response) {
    if (std::shared_ptr<TNativePlugin> cached = FindCachedPlugin(path)) return cached;
    // Loading happens outside the cache's lock, so two threads may load the same path at once.
    // CachePlugin then answers the first one cached, and the other object is dropped.
    auto plugin = std::make_shared<TNativePlugin>();
    if (!plugin->LoadPlugin(path)) {
        response.Error(Text("plugin [" + path + "] load failed:" + plugin->LastError()));
        return nullptr;
    }
    if (!plugin->LoadResource()) {
        response.Error(Text("plugin [" + path + "] does not have export api: NativeLoadResource."));
        return nullptr;  // freed here, which unloads the library
    }
    return CachePlugin(path, plugin);
}

}  // namespace

bool QueueNativePluginWork(std::function<void()> work) {
    TWorker& w = Worker();
    std::lock_guard guard(w.lock);
    // With 64 items pending the next one is refused and not stored; the caller has to answer that
    // request itself.
    if (w.pending >= kMaxQueuedPluginCalls) return false;
    if (!w.started) {
        std::thread(WorkerLoop).detach();
        w.started = true;
    }
    ++w.pending;
    w.queue.push_back(std::move(work));
    w.wake.notify_one();
    return true;
}

void CallNativePlugin(const TNativePluginCall& call, TWebResponse& response) {
    const std::string& path = call.Target.Path;
    std::shared_ptr<TNativePlugin> plugin = LoadedPlugin(path, response);
    if (!plugin) return;
    // Counted before the entry runs, so that another call ending meanwhile does not see the count
    // fall to 0 and uncache the library.
    ++plugin->RefCount;
    const bool require = platform::SameTextAscii(call.Method, "nrequire");
    // Request and context are declared after plugin and so are released before it on every way
    // out, while the library's code is still loaded.
    TIntfPtr<TWebRequest> request(new TWebRequest(call.Request, call.Browser, call.Frame, call.Target.Parts.Query));
    TIntfPtr<TWebContext> context(new TWebContext(call.Browser, call.Frame));
    context->SetPlugin(plugin);
    request->SetSubPath(Text(call.Target.SubPath));
    request->SetURLParts(ToPluginParts(call.Target.Parts));
    bool canUnload = true;
    try {
        bool ok = false;
        if (require) {
            // Without a NativeResourceRequire export ok stays false, and a response with status 0
            // gets the failure text below.
            if (TNativeResourceRequire entry = plugin->ResourceRequire()) ok = entry(context.get(), request.get(), &response);
        } else {
            ok = plugin->LoadResource()(context.get(), request.get(), &response, canUnload);
        }
        // Status 0 means that the plug-in gave no answer of its own; a status it did set is kept,
        // whatever ok says.
        if (response.GetStatus() == 0) {
            if (ok) response.OK(u"");
            else response.Error(Text("plugin [" + path + "] load resource failed!"));
        }
    } catch (const std::exception& e) {
        // The library stays loaded and keeps this call's count: something in it went wrong.
        request->Invalidate();
        response.Error(Text("plugin [" + path + "] load resource failed:" + e.what()));
        return;
    } catch (...) {
        request->Invalidate();
        response.Error(Text("plugin [" + path + "] load resource failed:unknown error"));
        return;
    }
    request->Invalidate();
    // With two calls running, the first to end brings the count from 2 to 1 and leaves the library
    // alone; the second brings it to 0 and may uncache it. A library whose last call is "nrequire"
    // stays loaded.
    if (--plugin->RefCount < 1 && canUnload && !require) {
        context->SetPlugin(nullptr);
        UncachePlugin(path, plugin);
        // The library is freed when the last holder lets go: now, or after an outstanding
        // callback (a file dialog) has run.
    }
}
