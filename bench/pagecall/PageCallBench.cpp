// Page calls through the whole product path next to a bare WebKitGTK user-message round trip.
// This program is the host: the framework library bound by name from its folder as the host
// program binds it, its windows opened through the library's exports, and two event callbacks:
// the host program's own (its context object, action registry and run worker: "sys.Enc"
// answered by the worker, or at once for a synchronous call) and a plain one answering at once.
// The bare side: views of a web context of its own with an extension answering user messages.
// Sides take turns over the rounds; every answer is checked; medians, ranges and ratios are
// printed, nothing is asserted. Needs a display (without one it starts an X server of its own); it
// installs itself with the framework in a temporary folder and runs from there.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "Deskshell/AsyncRunner.h"
#include "Deskshell/FrameworkClient.h"
#include "Deskshell/MivoContext.h"
#include "Hostcore/browser/BrowserMessages.h"
#include "bench/engine/bare/BareAnswers.h"
#include "bench/shared/WebViewBench.h"
#include "integration/host_window/HostWindowRun.h"
#include "platform/Messages.h"
#include "platform/Modules.h"
#include "platform/ui/Application.h"

using namespace benchview;

namespace {

constexpr int kCalls = 2000;
constexpr int kRounds = 7;
constexpr int kPages = 8;
constexpr const char* kPage = "<!DOCTYPE html><html><head><title>bench</title></head><body>bench</body></html>";

std::atomic<void*> gGetWebCoreForm{nullptr};
using TGetWebCoreForm = std::uintptr_t (*)(std::uintptr_t, void*, std::uint8_t, const char*, TProcWebBrowserEventEx,
                                           IControlParamsInf*);

// The plain host: every call answered "r" at once, as the call's return data or by
// WM_CALL_JS_FUNCTION to the calling view.
void PlainHost(void*, void*, void*, std::int32_t type, const char*, IAppContext* context) {
    if (!context) return;
    if (type == 10) {
        TIntfPtr<IJsCallerInf>::Adopt(context->JsCaller())->SetRetData("r");
    } else if (type == 9 && context->CallerNO() != 0) {
        platform::SendMessage(static_cast<platform::HWND>(context->WebID()), WM_CALL_JS_FUNCTION,
                              static_cast<platform::WPARAM>(context->CallerNO()), reinterpret_cast<platform::LPARAM>("r"));
    }
}

void CollectViews(GtkWidget* w, std::set<WebKitWebView*>& out) {
    if (WEBKIT_IS_WEB_VIEW(w)) out.insert(WEBKIT_WEB_VIEW(w));
    if (GTK_IS_CONTAINER(w)) {
        GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* k = kids; k; k = k->next) CollectViews(GTK_WIDGET(k->data), out);
        g_list_free(kids);
    }
}

std::set<WebKitWebView*> AllViews() {
    std::set<WebKitWebView*> views;
    GList* tops = gtk_window_list_toplevels();
    for (GList* t = tops; t; t = t->next) CollectViews(GTK_WIDGET(t->data), views);
    g_list_free(tops);
    return views;
}

// Opens a window (`open`) and answers its web view once its page has the page objects.
WebKitWebView* OpenedView(const std::function<void()>& open, const std::string& objectCheck) {
    const std::set<WebKitWebView*> before = AllViews();
    open();
    WebKitWebView* view = nullptr;
    RunUntil([&] {
        for (WebKitWebView* v : AllViews())
            if (!before.count(v)) view = v;
        return view != nullptr;
    }, 30000);
    if (!view) return nullptr;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (!webkit_web_view_is_loading(view) && RunJs(view, "return " + objectCheck + " ? 1 : 0;") == 1) return view;
        RunUntil([] { return false; }, 100);
    }
    return nullptr;
}

// The same loop in every view at once: page calls per second over all of them.
double CallsPerSecond(const std::vector<WebKitWebView*>& views, const std::string& body) {
    std::vector<TScript> runs(views.size());
    const auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < views.size(); ++i) StartJs(views[i], body, runs[i]);
    RunUntil([&] {
        for (const TScript& r : runs)
            if (!r.done) return false;
        return true;
    }, 600000);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (const TScript& r : runs)
        if (r.value < 0) {
            std::fprintf(stderr, "wrong answer: a measuring script failed\n");
            _exit(1);
        }
    return static_cast<double>(views.size()) * kCalls / s;
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

int RunInstalled() {
    const std::string folder = platform::ProgramFolder();
    const std::string page = "file://" + folder + "index.html";
    ui::TApplication& app = ui::Application();
    THostcore& hostcore = FrameworkClient();
    hostcore.SetApplicationWindow(app.AppHandle());
    auto* context = new TMivoContext(app.AppHandle());
    context->InitAllModules();
    AsyncRunner();
    if (!hostcore.InitWebCore(context->MainFest(), false, true)) {
        std::fprintf(stderr, "the framework did not start (no display?)\n");
        return 1;
    }
    hostcore.AppContext().RegContext("MivoContext", context);
    auto getWebCoreForm = reinterpret_cast<TGetWebCoreForm>(hostcore.Library().Bind(gGetWebCoreForm, "GetWebCoreForm"));
    const std::string objects = "window.external && typeof external.CallFun === 'function'";

    // The host program's windows: the main window and the others of the eight pages.
    std::vector<WebKitWebView*> hostViews;
    hostViews.push_back(OpenedView([&] { context->MainFormHD = hostcore.InitMainForm(true, context, context->MainFormEvent(), ""); }, objects));
    for (int i = 1; i < kPages && hostViews.back(); ++i)
        hostViews.push_back(OpenedView([&] { getWebCoreForm(0, context, 0, page.c_str(), context->MainFormEvent(), nullptr); }, objects));
    WebKitWebView* plainView =
        OpenedView([&] { getWebCoreForm(0, nullptr, 0, page.c_str(), TProcWebBrowserEventEx{&PlainHost, nullptr}, nullptr); }, objects);

    WebKitWebContext* bare = webkit_web_context_new();
    if (geteuid() == 0) webkit_web_context_set_sandbox_enabled(bare, FALSE);
    webkit_web_context_set_web_extensions_directory(bare, (folder + "bench-webext").c_str());
    std::vector<WebKitWebView*> bareViews;
    for (int i = 0; i < kPages; ++i) {
        WebKitWebView* v = NewViewInWindow(bare);
        g_signal_connect(v, "user-message-received", G_CALLBACK(benchfutex::BareMessage), nullptr);
        if (!LoadAndWait(v, page.c_str())) break;
        bareViews.push_back(v);
    }
    for (WebKitWebView* v : hostViews)
        if (!v) {
            std::fprintf(stderr, "a window of the framework did not show its page with page objects\n");
            return 1;
        }
    if (!plainView || bareViews.size() != kPages || RunJs(bareViews[0], "return window.bare ? 1 : 0;") != 1) {
        std::fprintf(stderr, "a page did not load with its page objects\n");
        return 1;
    }

    // The action's answer, taken once from the host's own registry: every page answer must equal it.
    const std::string encrypted = context->Actions().ActionReply("sys.Enc", Consts(std::string("hello")));
    if (encrypted.empty()) {
        std::fprintf(stderr, "the host's action sys.Enc gave no answer\n");
        return 1;
    }
    const std::string want = Quoted(encrypted);
    WebKitWebView* host = hostViews[0];
    WebKitWebView* bareView = bareViews[0];
    // Warm every side up once.
    Checked(host, AsyncCallLoop("external.CallFun('sys.Enc', 'hello', cb)", 200, want));
    Checked(plainView, SyncCallLoop("external.SyncCallFun('x.y')", 200, "'r'"));
    Checked(bareView, SyncCallLoop("bare.sync()", 200, "'r'"));

    Heading(kRounds);
    // Each round trip next to the bare one of its kind: the page, its loop, what is printed.
    struct TPath {
        WebKitWebView* view;
        std::string loop, name, bareLoop, bareName, ratio;
    };
    const std::string bareAsync = "page call, asynchronous, bare user message with reply";
    const std::string bareSync = "page call, synchronous, bare user message + futex answer";
    const std::vector<TPath> paths = {
        {plainView, AsyncCallLoop("external.CallFun('x.y', cb)", kCalls, "'r'"),
         "page call, asynchronous, framework -> plain host callback -> page", AsyncCallLoop("bare.call(cb)", kCalls, "'r'"),
         bareAsync, "  framework + plain callback / bare (medians; target at most 1)"},
        {host, AsyncCallLoop("external.CallFun('sys.Enc', 'hello', cb)", kCalls, want),
         "page call, asynchronous, framework -> host action sys.Enc (worker) -> page",
         AsyncCallLoop("bare.call(cb)", kCalls, "'r'"), bareAsync, "  whole product path / bare (medians; target at most 0.5)"},
        {plainView, SyncCallLoop("external.SyncCallFun('x.y')", kCalls, "'r'"),
         "page call, synchronous, framework -> plain host callback -> page", SyncCallLoop("bare.sync()", kCalls, "'r'"),
         bareSync, "  framework + plain callback / bare (medians; target at most 1)"},
        {host, SyncCallLoop("external.SyncCallFun('sys.Enc', 'hello')", kCalls, want),
         "page call, synchronous, framework -> host action sys.Enc -> page", SyncCallLoop("bare.sync()", kCalls, "'r'"),
         bareSync, "  whole product path / bare (medians)"},
    };
    for (const TPath& p : paths)
        CompareSides(kRounds, p.name, [&] { return Checked(p.view, p.loop); }, p.bareName,
                     [&] { return Checked(bareView, p.bareLoop); }, "us", p.ratio);
    CompareSides(kRounds, "page calls per second, 8 pages at once, whole product path (sys.Enc)",
                 [&] { return CallsPerSecond(hostViews, AsyncCallLoop("external.CallFun('sys.Enc', 'hello', cb)", kCalls, want)); },
                 "page calls per second, 8 bare pages at once, user message with reply",
                 [&] { return CallsPerSecond(bareViews, AsyncCallLoop("bare.call(cb)", kCalls, "'r'")); }, "calls/s",
                 "  whole product path / bare throughput (medians)");
    std::fflush(stdout);
    _exit(0);  // the framework's and the engine's threads are not taken down one by one
}

}  // namespace

int main(int, char** argv) {
    if (std::getenv("PAGECALL_BENCH_INSTALLED")) return RunInstalled();
    EnsureDisplay(argv);
    hostwindow::TInstall install("pagecall_bench", kPage);
    const std::string ext = "bench-webext/libbench_bare_webext.so";
    std::filesystem::create_directories(install.Folder() + "bench-webext");
    std::filesystem::copy_file(platform::ProgramFolder() + ext, install.Folder() + ext);
    // The product's own log settings: no debug log.
    std::ofstream(install.Folder() + "MainFest.cfg")
        << "{\"AppID\":\"corvane.bench\",\"AppTitle\":\"bench\",\"IndexPage\":\"file://" << install.Folder()
        << "index.html\",\"Core\":\"CEF\",\"Form\":{\"form_width\":\"640\",\"form_height\":\"480\"}}";
    install.Start({"PAGECALL_BENCH_INSTALLED=1", "-CORVANE_HEADLESS"});
    while (install.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}
