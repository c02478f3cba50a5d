/*
 * Runs the engine once per process and gives the tests what they need to drive it: a page store, a
 * recording client, a window and a way to wait. Engine() loads and initialises the library and
 * registers a factory whose handlers answer cvtest addresses from the store; the client hands out
 * the same kind of handler for routed addresses. The store, the request log and the held callbacks
 * share one lock, so handlers may work on other threads than the test. RunUntil keeps the GLib
 * main loop going while a test waits. EngineConfig() must be filled in before the first call of
 * Engine().
 */
#include "integration/engine/EngineHarness.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <thread>
#include "Hostcore/ShareMem.h"
#include "Hostcore/SharedCallData.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"

using namespace engine;

namespace enginetest {
namespace {

std::mutex gLock;
// The key is the part of the address from the first slash after the host, so one entry serves
// every host, and a query would be part of the key.
std::map<std::string, TServed> gPages;
// Grows for the life of the process and is not emptied between tests.
std::vector<TRequestSeen> gSeen;
std::atomic<int> gCancels{0};
std::vector<CefRefPtr<ICefCallback>> gHeld;

// Serves a page in pieces (small by default); every other read may have nothing yet and continue
// later from another thread, as a handler waiting for its data does.
class TTestHandler : public CefRefCounted<ICefResourceHandler> {
public:
    bool ProcessRequest(CefRefPtr<ICefRequest> request, CefRefPtr<ICefCallback> callback) override {
        std::string url = request->GetUrl();
        std::string path = url.substr(url.find("//") + 2);
        path = path.substr(path.find('/'));
        TRequestSeen seen{url, request->GetMethod(), "", request->GetHeaderMap()};
        if (auto post = request->GetPostData())
            for (const auto& e : post->GetElements()) {
                std::string part(e->GetBytesCount(), '\0');
                e->GetBytes(part.data(), part.size());
                seen.body += part;
            }
        {
            // The page is copied under the lock, so a later ServePage does not change an answer
            // that is already under way.
            std::lock_guard g(gLock);
            gSeen.push_back(seen);
            auto it = gPages.find(path);
            if (it != gPages.end()) page_ = it->second;
            else page_ = TServed{404, "Not Found", "text/plain", {}, "missing"};
        }
        // Echoes the request as method, X-Test header and body, for example
        // "POST|yes|post-body-1". Only this handler's copy of the page is filled in.
        if (path == "/echo") {
            std::string header;
            for (const auto& [k, v] : seen.headers)
                if (k == "X-Test") header = v;
            page_.body = seen.method + "|" + header + "|" + seen.body;
        }
        // Continued from another thread.
        std::thread([callback] { callback->Cont(); }).detach();
        // True says that the request is taken. The headers are asked for once Cont() is called,
        // and the thread's copy of the callback keeps it alive until then.
        return true;
    }
    void GetResponseHeaders(CefRefPtr<ICefResponse> response, int64_t& length, std::string& redirect) override {
        redirect = page_.redirect;
        response->SetStatus(page_.status);
        response->SetStatusText(page_.statusText);
        response->SetMimeType(page_.mime);
        response->SetHeaderMap(page_.headers);
        length = static_cast<int64_t>(page_.body.size());
    }
    // The result has three forms: false ends the body, true with bytes delivers them, and true
    // with got at 0 means that nothing is there yet and the callback will say when to read again.
    bool ReadResponse(void* out, int want, int& got, CefRefPtr<ICefCallback> callback) override {
        got = 0;
        // Tested before any waiting, so that an empty or finished body ends at once instead of
        // being held or paused.
        if (offset_ >= page_.body.size()) return false;
        if (page_.held) {
            // Cleared first, so that the read after ReleaseHeldBodies() delivers data and is not
            // held again.
            page_.held = false;
            std::lock_guard g(gLock);
            gHeld.push_back(callback);
            return true;
        }
        // The first read delivers, the second pauses, the third delivers again. Reads are counted
        // only for pages that pause.
        if (page_.pauses && ++reads_ % 2 == 0) {
            std::thread([callback] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                callback->Cont();
            }).detach();
            return true;
        }
        // The smallest of the buffer's room, the page's piece size and what is left. With 523
        // bytes left and a piece of 65531 it gives 523. The piece size must be at least 1, as a
        // read of 0 bytes here would have no callback to follow it.
        const size_t n = std::min<size_t>({static_cast<size_t>(want), page_.piece, page_.body.size() - offset_});
        std::memcpy(out, page_.body.data() + offset_, n);
        offset_ += n;
        got = static_cast<int>(n);
        return true;
    }
    void Cancel() override { ++gCancels; }

private:
    TServed page_;
    size_t offset_ = 0;
    int reads_ = 0;
};

class TTestFactory : public CefRefCounted<ICefSchemeHandlerFactory> {
public:
    CefRefPtr<ICefResourceHandler> Create(CefRefPtr<ICefBrowser>, CefRefPtr<ICefFrame>, const std::string&,
                                          CefRefPtr<ICefRequest>) override {
        // A new handler for each request, because a handler keeps its page and its read position.
        return CefRefPtr<ICefResourceHandler>(new TTestHandler);
    }
};

class TTestApp : public CefRefCounted<ICefApp> {
public:
    void OnBeforeCommandLineProcessing(const std::string&, CefRefPtr<ICefCommandLine> cmd) override {
        cmd->AppendSwitch("disable-web-security");
        for (const auto& [name, value] : EngineConfig().switches) cmd->AppendSwitchWithValue(name, value);
    }
    void OnRegisterCustomSchemes(CefRefPtr<ICefSchemeRegistrar> registrar) override {
        registrar->AddCustomScheme("cvtest", true, true, false);
    }
};

const TCefEngineApi* gBound = nullptr;
const TCefEngineApi* Api() { return gBound; }

}  // namespace

// The work is done in the initialiser of a static, so it runs once, on the first call. A failure
// is remembered too: later calls return null without trying again.
const TCefEngineApi* Engine() {
    static TCefEngineApi api;
    static bool ok = [] {
        const std::string folder = platform::ProgramFolder();
        void* h = dlopen(platform::JoinPath(folder, platform::MapFileName("libcef.dll")).c_str(), RTLD_NOW);
        std::string missing;
        if (!h || !BindEngineApi(h, api, missing)) return false;
        SetCurrentEngineApi(&api);
        gBound = &api;
        static CefRefPtr<ICefApp> app(new TTestApp);
        // The function returns an exit code of 0 or more in a helper process and a negative value
        // in the browser process, and only the latter goes on to initialise.
        if (api.execute_process(app.get()) >= 0) return false;
        TCefSettings settings = EngineConfig().settings;
        // The test client's handler answers the host "routed.test" in its own origin.
        if (settings.routedOrigins.empty()) settings.routedOrigins = {"https://routed.test/", "http://routed.test/"};
        // Like the routed origins above, this default is used only where the test program has set
        // nothing itself.
        if (settings.browserSubprocessPath.empty())
            settings.browserSubprocessPath = platform::JoinPath(folder, "libEngineFramework.so");
        if (!api.initialize(&settings, app.get())) return false;
        static CefRefPtr<ICefSchemeHandlerFactory> factory(new TTestFactory);
        return api.register_scheme_handler_factory("cvtest", "", factory.get());
    }();
    return ok ? &api : nullptr;
}

TEngineConfig& EngineConfig() {
    static TEngineConfig config;
    return config;
}

void ServePage(const std::string& path, const TServed& page) {
    std::lock_guard g(gLock);
    gPages[path] = page;
}

// Returns a copy, so a test can walk through it while handlers go on adding requests.
std::vector<TRequestSeen> RequestsSeen() {
    std::lock_guard g(gLock);
    return gSeen;
}

int HandlerCancels() { return gCancels.load(); }

void ReleaseHeldBodies() {
    std::vector<CefRefPtr<ICefCallback>> held;
    {
        // The callbacks are taken out under the lock but called after it is released, as
        // continuing a request may lead back into a handler that takes the same lock.
        std::lock_guard g(gLock);
        held.swap(gHeld);
    }
    for (auto& callback : held) callback->Cont();
}

// The condition is tested before the time, so one that already holds succeeds even with a timeout
// of 0. The loop iteration does not block, which lets the deadline be checked, and the short sleep
// comes only when no event was waiting.
bool RunUntil(const std::function<bool()>& pred, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void RunFor(int ms) {
    // The condition never holds, so this always runs for the full time, and the false result means
    // nothing here.
    RunUntil([] { return false; }, ms);
}

bool TTestClient::OnProcessMessageReceived(CefRefPtr<ICefBrowser> b, CefRefPtr<ICefFrame> frame, TCefProcessId,
                                           CefRefPtr<ICefProcessMessage> message) {
    auto args = message->GetArgumentList();
    const std::string name = message->GetName();
    if (name == "Report") {
        reports.push_back(args->GetString(0));
        return true;
    }
    if (name == "Pong") {
        pongs.push_back(args->GetInt(0));
        return true;
    }
    // Both lists grow together, so that the frame at an index is the sender of the call at that
    // index. Reports and pongs have returned by now and are not among them.
    calls.push_back(message);
    callFrames.push_back(frame);
    const size_t n = args->GetSize();
    // The last but one argument names the shared memory block in which the caller expects its
    // answer.
    if (name == "SyncCallFun" && n >= 2) {
        // Written without taking the block's lock: the caller holds it while it waits.
        TShareMem mem(args->GetString(n - 2), false);
        if (mem.OpenMap()) {
            WriteSharedCallText(mem.pData(), TShareMem::GetMapSize(),
                                "answer-" + args->GetString(0) + "-" + std::to_string(args->GetInt(1)));
            // Wakes the waiting caller, so it must come after the text has been written.
            mem.SetSyEvent();
        }
        return true;
    }
    // The last argument is the number of the page's callback, with 0 for none. It goes back in the
    // reply so that the render side can find the function.
    if (name == "CallFun" && n >= 1 && args->GetInt(n - 1) != 0) {
        auto reply = CefProcessMessageCreate("CallJsFunObj");
        reply->GetArgumentList()->SetString(0, "reply-" + args->GetString(0));
        reply->GetArgumentList()->SetInt(1, args->GetInt(n - 1));
        // From another thread, as the host's worker answers.
        std::thread([b, reply] { b->SendProcessMessage(PID_RENDERER, reply); }).join();
        return true;
    }
    return false;
}

CefRefPtr<ICefResourceHandler> TTestClient::GetResourceHandler(CefRefPtr<ICefBrowser>, CefRefPtr<ICefFrame>,
                                                              CefRefPtr<ICefRequest> request) {
    const std::string url = request->GetUrl();
    // An empty result leaves the request to the engine's ordinary loading.
    if (url.find("://routed.test/") == std::string::npos && url.find("/routed/") == std::string::npos) return {};
    {
        std::lock_guard g(routedLock);
        // The resource type is recorded only if the question comes on the IO thread, otherwise -1,
        // so a test that compares types checks the thread as well.
        routed.emplace_back(url, Api() && Api()->currently_on(TID_IO) ? request->GetResourceType() : -1);
    }
    return CefRefPtr<ICefResourceHandler>(new TTestHandler);
}

std::vector<std::pair<std::string, int>> TTestClient::Routed() const {
    std::lock_guard g(routedLock);
    return routed;
}

bool TTestClient::HasReport(const std::string& prefix) const {
    // Searching backwards from position 0 can match only at the start, so "echo" fits "echo:200"
    // but not "my-echo".
    for (const auto& r : reports)
        if (r.rfind(prefix, 0) == 0) return true;
    return false;
}

// Gives the first match, or an empty string if there is none.
std::string TTestClient::Report(const std::string& prefix) const {
    for (const auto& r : reports)
        if (r.rfind(prefix, 0) == 0) return r;
    return {};
}

bool TTestClient::MainLoaded(const std::string& urlPart) const {
    for (const auto& l : loadEnds)
        if (l.main && l.url.find(urlPart) != std::string::npos) return true;
    return false;
}

TBrowserWindow::TBrowserWindow(const std::string& url, int width, int height)
    : TBrowserWindow(url, TCefBrowserSettings{}, width, height) {}

TBrowserWindow::TBrowserWindow(const std::string& url, const TCefBrowserSettings& settings, int width, int height)
    : client(new TTestClient) {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    // Shown before the browser is created, so that the container already has a window on the
    // display.
    gtk_widget_show(window);
    const auto* api = Engine();
    created = api && api->browser_create(window, client.get(), url.c_str(), &settings);
}

TBrowserWindow::~TBrowserWindow() {
    gtk_widget_destroy(window);
    // Lets work left over from the closing run before the next test opens a window. The client is
    // a member and outlives this wait.
    RunFor(50);
}

void ServeStandardPages() {
    // The load handler makes its calls in a fixed order and starts the echo fetch last, which is
    // why tests take the "echo" report as the sign that the page is done.
    ServePage("/index.html", TServed{200, "OK", "text/html", {{"X-Served", "index"}}, R"(<!DOCTYPE html>
<html><head><title>start</title></head>
<body style="margin:0;background:#ff0000">
<div id="m">marker-7731</div>
<iframe name="sub" src="cvtest://app/frame.html" style="width:50px;height:50px;border:0"></iframe>
<script>
function gotReply(r) { testobj.Report('cb:' + r + ':' + (this === gotReply)); }
window.addEventListener('load', function() {
  testobj.Report('kinds:' + testobj.Kinds('s', 5, 2.5, true, new Date(0), gotReply, {}, null, undefined, [1], -0, 3000000000));
  testobj.CallFun('sys.Enc', 7, 1.5, false, gotReply, function() {});
  testobj.Report('sync:' + testobj.SyncCallFun('q', 3));
  testobj.Report('ext:' + window.__probeExtension);
  testobj.CallFun = 1;
  testobj.Report('ro:' + typeof testobj.CallFun);
  try { testobj.Fail(); testobj.Report('thrown:no'); } catch (e) { testobj.Report('thrown:' + e.message); }
  fetch('cvtest://app/echo', {method: 'POST', body: 'post-body-1', headers: {'X-Test': 'yes'}})
    .then(function(r) { return r.text().then(function(t) {
      testobj.Report('echo:' + r.status + ':' + r.headers.get('X-Served') + ':' + t); }); })
    .catch(function(e) { testobj.Report('echo-error:' + e); });
});
</script></body></html>)"});
    ServePage("/doc.html", TServed{200, "OK", "text/html", {}, R"(<!DOCTYPE html>
<html><head><title>routed</title><script src="r.js"></script></head><body>
<script>
fetch('https://routed.test/echo', {method: 'POST', body: 'rb', headers: {'X-Test': 'r'}})
  .then(function(r) { return r.text(); }).then(function(t) { testobj.Report('rfetch:' + t); })
  .catch(function(e) { testobj.Report('rfetch-error:' + e); });
</script></body></html>)"});
    ServePage("/r.js", TServed{200, "OK", "application/javascript", {}, "testobj.Report('rjs:loaded');"});
    ServePage("/frame.html", TServed{203, "Partial", "text/html", {}, "<html><body>frame</body></html>"});
    // The body stays empty here because the handler writes it from each request.
    ServePage("/echo", TServed{200, "OK", "text/plain", {{"X-Served", "echo"}, {"Access-Control-Allow-Origin", "*"}}, ""});
}

}  // namespace enginetest
