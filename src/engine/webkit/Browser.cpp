/*
 * Wraps WebKitGTK web views in browser and frame objects and turns the views' signals into calls
 * on an ICefClient. CreateBrowser and OnCreate build a TWkBrowser, enter it in gBrowsers and then
 * call Connect, after which the static handlers run with the browser as their data pointer.
 * Actions such as loading, reloading and closing are posted to the UI thread and look at View()
 * once they run, because the view may have gone in between. Sub-frames are reached by messages to
 * the page, and what the page reports back arrives in OnUserMessage. OnDestroy ends the cycle: it
 * tells the client, disconnects the handlers and drops the map's reference.
 */
#include "engine/webkit/Browser.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include "engine/webkit/BrowserSide.h"
#include "engine/webkit/Channel.h"
#include "engine/webkit/Downloads.h"
#include "engine/webkit/ErrorCodes.h"
#include "engine/webkit/IoThread.h"
#include "engine/webkit/Menus.h"
#include "engine/webkit/Messages.h"
#include "engine/webkit/SoupHeaders.h"

namespace engine::wk {
namespace {

// Held just for lookups and changes of the map. OnDestroy erases its entry while holding another
// reference, so a browser's destructor does not run under this lock there.
std::mutex gBrowsersLock;
// Each entry owns a reference from creation until OnDestroy. That is what keeps the bare `this`
// handed to the signal handlers valid while they are connected.
std::map<WebKitWebView*, CefRefPtr<TWkBrowser>> gBrowsers;

std::mutex gVisitorsLock;
// Visitors waiting for a sub-frame's text, keyed by the number sent out with kMsgSource. The
// answer carries the same number and takes the entry out.
std::map<uint32_t, CefRefPtr<ICefStringVisitor>> gVisitors;
std::atomic<uint32_t> gVisitorIds{0};

// Hand a visitor its text on the main thread, once.
void VisitLater(CefRefPtr<ICefStringVisitor> visitor, std::string text) {
    // The captured pointer holds the visitor until the task has run, so the caller may drop its
    // own reference at once.
    PostUi([visitor, text = std::move(text)] { visitor->Visit(text); });
}

// A navigation the owner cancelled (or turned into a download) is no load error.
bool IsOwnCancel(const GError* error) {
    // A null error gives false, so a failure without details is still reported to the client.
    return error && g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
}

// How many allowed navigations wait to be matched with a resource. Addresses that never start one
// would pile up otherwise; the 65th entry pushes out the oldest.
constexpr size_t kNavigationMemory = 64;

// The engine does not fail a web address at a port it never connects to: it commits an empty
// page in its place, with no load error.
bool IsRefusedPortCommit(WebKitWebView* view, const std::string& loadFor) {
    // The blank address alone proves nothing, since a page may really ask for about:blank. Only
    // together with an http or https address as the load's target does it mean a refusal: a target
    // of about:blank gives false here.
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri || !g_str_equal(uri, "about:blank")) return false;
    return g_str_has_prefix(loadFor.c_str(), "http://") || g_str_has_prefix(loadFor.c_str(), "https://");
}

// Copies the address, method and headers into a request of the client's kind. A missing address
// becomes an empty string and a missing method becomes GET.
CefRefPtr<ICefRequest> RequestFromAction(WebKitNavigationAction* action) {
    auto request = CefRequestCreate();
    WebKitURIRequest* r = webkit_navigation_action_get_request(action);
    request->SetUrl(std::string(webkit_uri_request_get_uri(r) ? webkit_uri_request_get_uri(r) : ""));
    const char* method = webkit_uri_request_get_http_method(r);
    request->SetMethod(method ? method : "GET");
    request->SetHeaderMap(HeaderMapOf(webkit_uri_request_get_http_headers(r)));
    return request;
}

}  // namespace

// ---- frames ----

TWkFrame::TWkFrame(TWkBrowser* browser, int64_t id, bool main, std::optional<std::string> url)
    : browser_(browser), id_(id), main_(main), url_(std::move(url)) {}

// Depends on the browser's view alone; the frame table is not consulted.
bool TWkFrame::IsValid() const { return browser_->View() != nullptr; }

std::string TWkFrame::GetName() const {
    TFrameInfo info;
    return browser_->FrameInfo(id_, info) ? info.name : std::string();
}

std::string TWkFrame::GetUrl() const {
    // An address given at construction wins. Frames made for a render-side message or a failed
    // sub-frame carry one, so they keep naming the document the event was about, even after the
    // frame moves on.
    if (url_) return *url_;
    if (main_) {
        WebKitWebView* v = browser_->View();
        const char* uri = v ? webkit_web_view_get_uri(v) : nullptr;
        return std::string(uri ? uri : "");
    }
    TFrameInfo info;
    return browser_->FrameInfo(id_, info) ? info.url : std::string();
}

CefRefPtr<ICefBrowser> TWkFrame::GetBrowser() const { return CefRefPtr<ICefBrowser>(browser_.get()); }

void TWkFrame::LoadUrl(const std::string& url) {
    // The task works on copies of the members, because this frame object may be gone by the time
    // it runs.
    auto b = browser_;
    bool main = main_;
    int64_t id = id_;
    PostUi([b, url, main, id] {
        // The view can be destroyed between posting and running, so the test belongs inside the
        // task.
        if (!b->View()) return;
        // The view can load an address only for its main frame. A sub-frame is navigated from
        // inside, by a script that assigns location.href; the address goes through JsString first
        // to become a script literal.
        if (main) webkit_web_view_load_uri(b->View(), url.c_str());
        else b->SendInternal(kMsgExec, g_variant_new("(xssi)", id, ("location.href=" + JsString(url)).c_str(), "", 0));
    });
}

void TWkFrame::ExecuteJavaScript(const std::string& code, const std::string& scriptUrl, int startLine) {
    auto b = browser_;
    bool main = main_;
    int64_t id = id_;
    PostUi([b, code, scriptUrl, startLine, main, id] {
        if (!b->View()) return;
        // Without a callback the result and any script error are dropped. The null world name
        // selects the page's own script world, so the code sees the page's variables.
        if (main)
            webkit_web_view_evaluate_javascript(b->View(), code.c_str(), static_cast<gssize>(code.size()), nullptr,
                                                scriptUrl.empty() ? nullptr : scriptUrl.c_str(), nullptr, nullptr, nullptr);
        else
            b->SendInternal(kMsgExec, g_variant_new("(xssi)", id, code.c_str(), scriptUrl.c_str(), startLine));
    });
}

void TWkFrame::GetSource(CefRefPtr<ICefStringVisitor> visitor) {
    if (!visitor) return;
    auto b = browser_;
    bool main = main_;
    int64_t id = id_;
    PostUi([b, visitor, main, id] {
        WebKitWebView* v = b->View();
        // The visitor is still called, with empty text, so an owner waiting for the source gets an
        // answer when the view is gone.
        if (!v) return VisitLater(visitor, "");
        // A main frame that has no main resource yet also yields null here and takes the message
        // route below.
        WebKitWebResource* res = main ? webkit_web_view_get_main_resource(v) : nullptr;
        if (res) {
            // The C callback can carry just a plain pointer, so the reference travels in a heap
            // object. The callback's unique_ptr takes it over and frees it on every way out.
            auto* keep = new CefRefPtr<ICefStringVisitor>(visitor);
            webkit_web_resource_get_data(res, nullptr, [](GObject* src, GAsyncResult* r, gpointer data) {
                std::unique_ptr<CefRefPtr<ICefStringVisitor>> vis(static_cast<CefRefPtr<ICefStringVisitor>*>(data));
                gsize len = 0;
                guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(src), r, &len, nullptr);
                // A failed read gives null bytes and becomes empty text. The explicit length keeps
                // data with zero bytes in it whole.
                std::string text(bytes ? reinterpret_cast<char*>(bytes) : "", bytes ? len : 0);
                g_free(bytes);
                (*vis)->Visit(text);
            }, keep);
            return;
        }
        // A sub-frame's document is read where it lives.
        const uint32_t req = ++gVisitorIds;
        {
            // Entered before the message is sent, so the answer cannot arrive ahead of its
            // visitor.
            std::lock_guard g(gVisitorsLock);
            gVisitors[req] = visitor;
        }
        // The answer comes back to OnUserMessage as a kMsgSource message holding this number and
        // the text.
        b->SendInternal(kMsgSource, g_variant_new("(xu)", id, req));
    });
}

// ---- browser ----

TWkBrowser::TWkBrowser(WebKitWebView* view, CefRefPtr<ICefClient> client)
    : view_(view), client_(client), id_(static_cast<int32_t>(webkit_web_view_get_page_id(view))) {
    // Both creators construct the browser before they put the view into a container. The container
    // then takes over the view's floating reference and this one stays the browser's own, so view_
    // still points to an object after GTK has destroyed the widget.
    g_object_ref(view_);
}

TWkBrowser::~TWkBrowser() {
    // The last reference may go on the IO thread; GTK objects are released on the UI thread.
    WebKitWebView* view = view_;
    PostUi([view] { g_object_unref(view); });
}

bool TWkBrowser::IsLoading() const { return View() && webkit_web_view_is_loading(View()); }

void TWkBrowser::Reload() {
    // The captured reference keeps the browser alive until the task has run, even if the caller
    // lets go of it right away. The other posting methods do the same.
    CefRefPtr<TWkBrowser> self(this);
    PostUi([self] { if (self->View()) webkit_web_view_reload(self->View()); });
}

void TWkBrowser::StopLoad() {
    CefRefPtr<TWkBrowser> self(this);
    PostUi([self] { if (self->View()) webkit_web_view_stop_loading(self->View()); });
}

// Builds a new object on each call, so two results for the same frame must be compared by
// identifier, not by pointer.
CefRefPtr<ICefFrame> TWkBrowser::GetMainFrame() { return CefRefPtr<ICefFrame>(new TWkFrame(this, MainFrameId(), true)); }

CefRefPtr<ICefFrame> TWkBrowser::GetFrame(int64_t identifier) {
    TFrameInfo info;
    // Checked before the table, so the main frame is found even when it has no entry there.
    if (identifier == MainFrameId()) return GetMainFrame();
    if (!FrameInfo(identifier, info)) return {};
    return CefRefPtr<ICefFrame>(new TWkFrame(this, identifier, info.main));
}

std::vector<int64_t> TWkBrowser::GetFrameIdentifiers() {
    // The list is a snapshot: a frame may be released right after the lock is dropped, so GetFrame
    // can come back empty for an identifier taken from here.
    std::lock_guard g(framesLock_);
    std::vector<int64_t> ids;
    for (const auto& [id, info] : frames_) ids.push_back(id);
    return ids;
}

std::string TWkBrowser::GetTitle() const {
    const char* t = View() ? webkit_web_view_get_title(View()) : nullptr;
    return t ? t : "";
}

bool TWkBrowser::FrameInfo(int64_t id, TFrameInfo& out) const {
    std::lock_guard g(framesLock_);
    auto it = frames_.find(id);
    if (it == frames_.end()) return false;
    // Copied out under the lock, so no caller keeps a reference into the table while FrameEvent
    // changes it. When the frame is unknown, `out` is left as it was.
    out = it->second;
    return true;
}

int64_t TWkBrowser::MainFrameId() const {
    std::lock_guard g(framesLock_);
    return mainFrameId_;
}

bool TWkBrowser::SendProcessMessage(TCefProcessId target, CefRefPtr<ICefProcessMessage> message) {
    if (target != PID_RENDERER || !message || closed_) return false;
    // Serialized on the calling thread, before any queueing, so the task carries bytes and does
    // not touch the message object later.
    std::string bytes = SerializeProcessMessage(*message);
    // A page with a channel gets its messages through it, and the result is that of the channel's
    // Send. On the path below, true means no more than that the message was accepted for sending.
    if (auto channel = ChannelOfPage(static_cast<uint32_t>(id_))) return channel->Send(static_cast<uint32_t>(id_), kFrameMessage, bytes);
    // On the UI thread at once; from elsewhere queued, each sender's messages in their order.
    if (OnUiThread()) {
        SendInternal(kMsgProcess, BytesVariant(bytes));
        return true;
    }
    CefRefPtr<TWkBrowser> self(this);
    PostUi([self, bytes = std::move(bytes)] {
        self->SendInternal(kMsgProcess, BytesVariant(bytes));
    });
    return true;
}

void TWkBrowser::SendInternal(const char* name, GVariant* params) {
    if (!View()) {
        // Parameters fresh from g_variant_new are floating and belong to nobody yet. Sinking and
        // then releasing them frees them when there is no message to take them over.
        if (params) g_variant_unref(g_variant_ref_sink(params));
        return;
    }
    // No reply is waited for. What the page has to say comes back as a separate message through
    // OnUserMessage.
    webkit_web_view_send_message_to_page(View(), webkit_user_message_new(name, params), nullptr, nullptr, nullptr);
}

void TWkBrowser::CloseBrowser(bool) {
    CefRefPtr<TWkBrowser> self(this);
    // Destroying the widget emits "destroy", so the client's OnBeforeClose and the clean-up follow
    // from OnDestroy and not from here.
    PostUi([self] { if (self->View()) gtk_widget_destroy(GTK_WIDGET(self->View())); });
}

void TWkBrowser::SetFocus(bool focus) {
    CefRefPtr<TWkBrowser> self(this);
    PostUi([self, focus] {
        GtkWidget* view = self->View() ? GTK_WIDGET(self->View()) : nullptr;
        if (!view) return;
        // Giving up focus clears the window's focus widget, but only if that is this view;
        // otherwise SetFocus(false) would take the focus from some other widget. A view outside a
        // window has no GtkWindow at the top, hence the type check.
        if (focus) gtk_widget_grab_focus(view);
        else if (gtk_widget_is_focus(view))
            if (GtkWidget* top = gtk_widget_get_toplevel(view); GTK_IS_WINDOW(top)) gtk_window_set_focus(GTK_WINDOW(top), nullptr);
    });
}

void TWkBrowser::ShowDevTools() {
    CefRefPtr<TWkBrowser> self(this);
    PostUi([self] { self->ShowInspector(nullptr); });
}

void TWkBrowser::ShowDevToolsIn(void* containerWidget) {
    CefRefPtr<TWkBrowser> self(this);
    auto* container = static_cast<GtkWidget*>(containerWidget);
    PostUi([self, container] {
        // A null container fails this test and the request is dropped. Passed on, it would mean a
        // window of its own to ShowInspector.
        if (GTK_IS_CONTAINER(container)) self->ShowInspector(container);
    });
}

// UI thread. The inspector's view goes where it was last asked for; elsewhere it is closed first.
void TWkBrowser::ShowInspector(GtkWidget* container) {
    if (!View()) return;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(View());
    // The inspector stays the same object for the view's lifetime, so connecting on each call
    // would run the handlers several times for one event.
    if (!inspectorConnected_) {
        inspectorConnected_ = true;
        g_signal_connect(inspector, "open-window", G_CALLBACK(OnInspectorPlace), this);
        g_signal_connect(inspector, "attach", G_CALLBACK(OnInspectorPlace), this);
        g_signal_connect(inspector, "closed", G_CALLBACK(OnInspectorClosed), this);
    }
    // Closed while devToolsIn_ still names the old place. Asking again for the same container
    // skips this and just shows the inspector.
    if (container != devToolsIn_ && webkit_web_inspector_get_web_view(inspector)) webkit_web_inspector_close(inspector);
    // The weak pointer resets devToolsIn_ to null when the container dies. The old registration
    // must go before the field changes, or the old container's end would wipe out the new value.
    if (devToolsIn_) g_object_remove_weak_pointer(G_OBJECT(devToolsIn_), reinterpret_cast<gpointer*>(&devToolsIn_));
    devToolsIn_ = container;
    if (devToolsIn_) g_object_add_weak_pointer(G_OBJECT(devToolsIn_), reinterpret_cast<gpointer*>(&devToolsIn_));
    // Comes after devToolsIn_ is set, because OnInspectorPlace reads that field to decide where
    // the view goes.
    webkit_web_inspector_show(inspector);
    // Without a container: a window of its own, never docked into the page's window.
    if (!devToolsIn_ && webkit_web_inspector_is_attached(inspector)) webkit_web_inspector_detach(inspector);
}

// A closed inspector leaves the container it was put into.
void TWkBrowser::OnInspectorClosed(WebKitWebInspector*, gpointer p) {
    auto* self = static_cast<TWkBrowser*>(p);
    // WebKit has let go of its view already; the container still holds it.
    if (GtkWidget* view = self->devToolsView_) {
        // Unregistered and cleared before the widget is destroyed, so the field does not point at
        // a dying widget while the destroy handlers run.
        g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&self->devToolsView_));
        self->devToolsView_ = nullptr;
        gtk_widget_destroy(view);
    }
}

gboolean TWkBrowser::OnInspectorPlace(WebKitWebInspector* inspector, gpointer p) {
    auto* self = static_cast<TWkBrowser*>(p);
    GtkWidget* into = self->devToolsIn_;
    GtkWidget* view = GTK_WIDGET(webkit_web_inspector_get_web_view(inspector));
    if (!into || !view) return FALSE;  // WebKit's own window
    if (gtk_widget_get_parent(view) != into) {
        // Removing the view from its old parent drops that parent's reference, which may be the
        // last one. This extra reference carries the view over to the new container.
        g_object_ref(view);
        if (GtkWidget* old = gtk_widget_get_parent(view)) gtk_container_remove(GTK_CONTAINER(old), view);
        gtk_container_add(GTK_CONTAINER(into), view);
        g_object_unref(view);
    }
    // Remembered so that OnInspectorClosed can take the view out of the container. The weak
    // pointer clears the field if the container destroys the view first.
    if (self->devToolsView_ != view) {
        if (self->devToolsView_) g_object_remove_weak_pointer(G_OBJECT(self->devToolsView_), reinterpret_cast<gpointer*>(&self->devToolsView_));
        self->devToolsView_ = view;
        g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&self->devToolsView_));
    }
    gtk_widget_show(view);
    // Tells WebKit the view has been placed, so it neither opens a window nor docks it itself.
    return TRUE;
}

void TWkBrowser::CloseDevTools() {
    CefRefPtr<TWkBrowser> self(this);
    PostUi([self] { if (self->View()) webkit_web_inspector_close(webkit_web_view_get_inspector(self->View())); });
}

bool TWkBrowser::IsDevToolsShown() const {
    if (!View()) return false;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(View());
    return webkit_web_inspector_get_web_view(inspector) != nullptr;
}

std::string TWkBrowser::GetDevToolsUrl(bool httpScheme) const {
    const int port = State().settings.remoteDebuggingPort;
    // A port of zero or below gives an empty string. Otherwise the flag changes just the scheme;
    // host and port stay the same.
    if (port <= 0) return {};
    return std::string(httpScheme ? "http" : "inspector") + "://127.0.0.1:" + std::to_string(port) + "/";
}

void TWkBrowser::Print() {
    CefRefPtr<TWkBrowser> self(this);
    PostUi([self] {
        if (!self->View()) return;
        WebKitPrintOperation* op = webkit_print_operation_new(self->View());
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(self->View()));
        // For a view that sits in no window, gtk_widget_get_toplevel returns a widget that is no
        // GtkWindow; the dialog then runs without a parent.
        webkit_print_operation_run_dialog(op, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr);
        g_object_unref(op);
    });
}

void TWkBrowser::RunFileDialog(TCefFileDialogMode mode, const std::string& title, const std::string& defaultFileName,
                               const std::vector<std::string>& acceptTypes, CefRefPtr<ICefRunFileDialogCallback> callback) {
    if (!callback) return;
    CefRefPtr<TWkBrowser> self(this);
    PostUi([self, mode, title, defaultFileName, acceptTypes, callback] {
        std::vector<std::string> paths;
        // The runner is loaded once, so the pointer that is tested is the one that is called. A
        // missing runner, a closed view and a runner that throws all end in an empty list, and the
        // callback is still called.
        if (TCefFileDialogRunner run = State().fileDialogRunner.load(); run && self->View()) {
            try { paths = run(mode, title, defaultFileName, acceptTypes); } catch (...) { paths.clear(); }
        }
        // An exception must not travel up into GLib's C main loop, so whatever the callback throws
        // stops here. The signal handlers below guard their client calls in the same way.
        try { callback->OnFileDialogDismissed(CefRefPtr<ICefBrowserHost>(self.get()), paths); } catch (...) {}
    });
}

// Call it once, after the browser is in gBrowsers: the handlers get a bare `this`, which holds no
// reference. OnDestroy finds them again by that same pointer to disconnect them.
void TWkBrowser::Connect() {
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(OnLoadFailedWithTlsErrors), this);
    g_signal_connect(view_, "resource-load-started", G_CALLBACK(OnResourceLoadStarted), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(view_, "user-message-received", G_CALLBACK(OnUserMessage), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
    g_signal_connect(view_, "notify::title", G_CALLBACK(OnNotifyTitle), this);
    g_signal_connect(view_, "notify::uri", G_CALLBACK(OnNotifyUri), this);
    g_signal_connect(view_, "destroy", G_CALLBACK(OnDestroy), this);
    g_signal_connect(view_, "close", G_CALLBACK(OnPageClose), this);
    g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
}

// A resource that a navigation asked for, and not the main frame's, is a sub-frame's document;
// WebKit tells only the main frame's load errors, so the sub-frame's come from its resource.
void TWkBrowser::OnResourceLoadStarted(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest*, gpointer p) {
    auto* self = static_cast<TWkBrowser*>(p);
    const char* uri = webkit_web_resource_get_uri(resource);
    auto& navs = self->navigations_;
    // Matched by address. OnDecidePolicy put it there when the navigation was allowed, so an image
    // or script whose address was not navigated to is passed over.
    auto it = std::find(navs.begin(), navs.end(), std::string(uri ? uri : ""));
    if (it == navs.end()) return;
    // Each entry serves one resource: an address allowed twice is listed twice and matches twice.
    // It is used up before the main-frame test, so a main document's entry does not linger and
    // match a later resource.
    navs.erase(it);
    if (resource == webkit_web_view_get_main_resource(view)) return;
    // The handler goes away with the view. It gets the view and not the browser, so
    // OnSubFrameFailed has to look the browser up and finds none after OnDestroy.
    g_signal_connect_object(resource, "failed", G_CALLBACK(OnSubFrameFailed), view, GConnectFlags(0));
}

void TWkBrowser::OnSubFrameFailed(WebKitWebResource* resource, GError* error, gpointer view) {
    CefRefPtr<TWkBrowser> self = BrowserOfView(static_cast<WebKitWebView*>(view));
    if (!self || IsOwnCancel(error)) return;
    const char* uri = webkit_web_resource_get_uri(resource);
    const std::string url = uri ? uri : "";
    // The render side never saw the frame's document, so it has no identifier of its own.
    CefRefPtr<ICefFrame> frame(new TWkFrame(self.get(), kUnreportedFrame, false, url));
    try {
        self->client_->OnLoadError(CefRefPtr<ICefBrowser>(self.get()), frame, ErrorCodeOf(error, url), error ? error->message : "", url);
    } catch (...) {}
}

void TWkBrowser::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer p) {
    auto* self = static_cast<TWkBrowser*>(p);
    CefRefPtr<TWkBrowser> keep(self);
    try {
        if (event == WEBKIT_LOAD_STARTED) {
            // Set at the start and cleared by whichever ending comes first. WebKit also sends
            // FINISHED after a failed load, and the cleared flag keeps that from being told as
            // OnLoadEnd on top of the error.
            self->mainLoading_ = true;
            // A page's own navigation starts while the view still shows the page it leaves.
            self->mainLoadFor_ = std::exchange(self->lastLetThrough_, std::string());
            // Empty when no navigation was let through since the previous start; the address the
            // view shows is used instead.
            if (self->mainLoadFor_.empty()) self->mainLoadFor_ = self->GetMainFrame()->GetUrl();
            self->client_->OnLoadStart(keep, self->GetMainFrame());
        } else if (event == WEBKIT_LOAD_COMMITTED && self->mainLoading_ && IsRefusedPortCommit(view, self->mainLoadFor_)) {
            // Cleared so that the FINISHED of the empty page is not told as a successful load.
            self->mainLoading_ = false;
            self->client_->OnLoadError(keep, self->GetMainFrame(), ERR_UNSAFE_PORT, "Not allowed to use restricted network port",
                                       self->mainLoadFor_);
        } else if (event == WEBKIT_LOAD_FINISHED && self->mainLoading_) {
            self->mainLoading_ = false;
            int status = 0;
            if (WebKitWebResource* res = webkit_web_view_get_main_resource(view))
                if (WebKitURIResponse* resp = webkit_web_resource_get_response(res))
                    status = static_cast<int>(webkit_uri_response_get_status_code(resp));
            // Still 0 when there is no resource or response, or when the response carries no HTTP
            // status. The remembered status for the address is tried then, and its result goes to
            // the client even if it is 0.
            if (status == 0) status = RememberedStatus(self->GetMainFrame()->GetUrl());
            self->client_->OnLoadEnd(keep, self->GetMainFrame(), status);
        }
    } catch (...) {}
}

// A certificate the engine does not accept ends the load like any other failure, told once.
gboolean TWkBrowser::OnLoadFailedWithTlsErrors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer p) {
    auto* self = static_cast<TWkBrowser*>(p);
    CefRefPtr<TWkBrowser> keep(self);
    try {
        self->mainLoading_ = false;
        self->client_->OnLoadError(keep, self->GetMainFrame(), ERR_CERT_INVALID, "certificate not accepted", uri ? uri : "");
    } catch (...) {}
    // Marks the failure as handled. With FALSE, WebKit would go on to emit "load-failed" for the
    // same load and the client would hear of it twice.
    return TRUE;
}

gboolean TWkBrowser::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer p) {
    auto* self = static_cast<TWkBrowser*>(p);
    CefRefPtr<TWkBrowser> keep(self);
    try {
        if (IsOwnCancel(error)) {
            // The client is not told, but the flag must still fall, or the FINISHED that follows
            // would be reported as OnLoadEnd.
            self->mainLoading_ = false;
            return TRUE;
        }
        self->mainLoading_ = false;
        const std::string url = uri ? uri : "";
        self->client_->OnLoadError(keep, self->GetMainFrame(), ErrorCodeOf(error, url), error ? error->message : "", url);
    } catch (...) {}
    return TRUE;  // no engine error page; the owner shows its own
}

gboolean TWkBrowser::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer p) {
    auto* self = static_cast<TWkBrowser*>(p);
    CefRefPtr<TWkBrowser> keep(self);
    try {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
            const bool redirect = webkit_navigation_action_is_redirect(action);
            const char* frameName = webkit_navigation_action_get_frame_name(action);
            // Fetched before framesLock_ is taken below, since GetMainFrame takes that lock
            // itself.
            CefRefPtr<ICefFrame> frame = self->GetMainFrame();
            // WebKit gives just the target's name, so the frame is looked up by it among the
            // sub-frames. With no name, or one the table does not know, the client is given the
            // main frame.
            if (frameName && *frameName) {
                std::lock_guard g(self->framesLock_);
                for (const auto& [id, info] : self->frames_)
                    if (!info.main && info.name == frameName) { frame = new TWkFrame(self, id, false); break; }
            }
            CefRefPtr<ICefRequest> request = RequestFromAction(action);
            // Asked after framesLock_ is released, so the client may query frames from inside the
            // call. True from it cancels the navigation.
            if (self->client_->OnBeforeBrowse(keep, frame, request, redirect)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            // Kept for two readers: OnResourceLoadStarted uses the list to recognize sub-frame
            // documents, and OnLoadChanged takes lastLetThrough_ as the target of the load that
            // starts next.
            self->navigations_.push_back(request->GetUrl());
            self->lastLetThrough_ = request->GetUrl();
            if (self->navigations_.size() > kNavigationMemory) self->navigations_.pop_front();
        } else if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // Links with a target name come here first; script pop-ups only reach "create".
            auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
            const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            const char* frameName = webkit_navigation_action_get_frame_name(action);
            if (self->client_->OnBeforePopup(keep, self->GetMainFrame(), std::string(target ? target : ""), frameName ? frameName : "")) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            // The client has agreed, and the flag tells OnCreate not to ask a second time about
            // the same window.
            self->popupAsked_ = true;
        } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            // What the page cannot show, or what the server marks as an attachment, is downloaded.
            auto* resp = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // Responses for sub-frames and other resources are left to WebKit's default.
            if (!webkit_response_policy_decision_is_main_frame_main_resource(resp)) return FALSE;
            WebKitURIResponse* r = webkit_response_policy_decision_get_response(resp);
            bool attachment = false;
            if (SoupMessageHeaders* h = r ? webkit_uri_response_get_http_headers(r) : nullptr) {
                const char* cd = soup_message_headers_get_one(h, "Content-Disposition");
                // Compares the first ten characters, the length of "attachment", without regard to
                // case: "Attachment; filename=a.zip" is a download, "inline" is not. A missing
                // header counts as no attachment.
                attachment = cd && g_ascii_strncasecmp(cd, "attachment", 10) == 0;
            }
            if (attachment || !webkit_response_policy_decision_is_mime_type_supported(resp)) {
                webkit_policy_decision_download(decision);
                return TRUE;
            }
        }
    } catch (...) {}
    // Leaves the decision to WebKit, which then goes on with it. An exception from the client ends
    // here too, so it does not block a navigation.
    return FALSE;
}

gboolean TWkBrowser::OnUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer p) {
    auto* self = static_cast<TWkBrowser*>(p);
    CefRefPtr<TWkBrowser> keep(self);
    try {
        const char* name = webkit_user_message_get_name(message);
        GVariant* params = webkit_user_message_get_parameters(message);
        if (!name || !params) return FALSE;
        if (g_str_equal(name, kMsgProcess)) {
            self->MessageFromRender(VariantBytes(params));
            return TRUE;
        }
        // The type is tested before unpacking, because g_variant_get requires a format that fits
        // the value. A message of another shape falls through as not handled.
        if (g_str_equal(name, kMsgFrame) && g_variant_is_of_type(params, G_VARIANT_TYPE("(xbssii)"))) {
            self->FrameEvent(params);
            return TRUE;
        }
        if (g_str_equal(name, kMsgSource) && g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
            guint32 req = 0;
            const char* text = nullptr;
            // With `&` the text is borrowed from the parameters: it is not freed here and is good
            // just as long as the message.
            g_variant_get(params, "(u&s)", &req, &text);
            CefRefPtr<ICefStringVisitor> visitor;
            {
                std::lock_guard g(gVisitorsLock);
                auto it = gVisitors.find(req);
                // Taken out under the lock but called after it, so a visitor may ask for another
                // source from inside Visit. An unknown number is ignored.
                if (it != gVisitors.end()) { visitor = it->second; gVisitors.erase(it); }
            }
            if (visitor) visitor->Visit(text ? text : "");
            return TRUE;
        }
    } catch (...) {}
    return FALSE;
}

void TWkBrowser::MessageFromRender(const std::string& bytes) {
    TSender sender;
    std::string body;
    if (!SplitSender(bytes, sender, body)) return;
    auto msg = ParseProcessMessage(body);
    if (!msg) return;
    // Built from what the message says about its sender and not from the table, so it fits even if
    // the frame is not listed yet or is already released.
    CefRefPtr<ICefFrame> frame(new TWkFrame(this, sender.frameId, sender.main, sender.url));
    try { client_->OnProcessMessageReceived(CefRefPtr<ICefBrowser>(this), frame, PID_RENDERER, msg); } catch (...) {}
}

void TWkBrowser::FrameEvent(GVariant* params) {
    gint64 id = 0;
    gboolean main = FALSE;
    const char *name = nullptr, *url = nullptr;
    gint32 kind = 0, status = 0;
    // Name and address are borrowed from the parameters, so the table below stores copies.
    g_variant_get(params, "(xb&s&sii)", &id, &main, &name, &url, &kind, &status);
    {
        std::lock_guard g(framesLock_);
        if (kind == kFrameReleased) {
            frames_.erase(id);
            return;
        }
        // Any event but a release writes the entry anew, so a frame's name and address follow its
        // navigations.
        frames_[id] = TFrameInfo{main != FALSE, name ? name : "", std::string(url ? url : "")};
        if (main) mainFrameId_ = id;
    }
    // The main frame's loading is told by the web view itself.
    if (main) return;
    // By now framesLock_ is released, so the client can call back into GetFrame or
    // GetFrameIdentifiers.
    CefRefPtr<ICefFrame> frame(new TWkFrame(this, id, false));
    if (kind == kFrameLoadStart) client_->OnLoadStart(CefRefPtr<ICefBrowser>(this), frame);
    else if (kind == kFrameLoadEnd) {
        if (status == 0) status = RememberedStatus(std::string(url ? url : ""));
        // A status of 0 that the remembered one cannot fill in is told as 200: 0 and 0 give 200,
        // while 0 and a remembered 404 give 404.
        client_->OnLoadEnd(CefRefPtr<ICefBrowser>(this), frame, status == 0 ? 200 : status);
    }
}

gboolean TWkBrowser::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit,
                                   gpointer p) {
    auto* self = static_cast<TWkBrowser*>(p);
    try {
        // The result is turned round, since TRUE tells WebKit not to show a menu. An exception
        // returns FALSE, so WebKit's menu appears.
        return RunContextMenu(CefRefPtr<TWkBrowser>(self), menu, event, hit) ? FALSE : TRUE;
    } catch (...) {
        return FALSE;
    }
}

void TWkBrowser::OnNotifyTitle(GObject*, GParamSpec*, gpointer p) {
    auto* self = static_cast<TWkBrowser*>(p);
    try { self->client_->OnTitleChange(CefRefPtr<ICefBrowser>(self), self->GetTitle()); } catch (...) {}
}

void TWkBrowser::OnNotifyUri(GObject*, GParamSpec*, gpointer p) {
    auto* self = static_cast<TWkBrowser*>(p);
    try {
        self->client_->OnAddressChange(CefRefPtr<ICefBrowser>(self), self->GetMainFrame(), self->GetMainFrame()->GetUrl());
    } catch (...) {}
}

GtkWidget* TWkBrowser::OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer p) {
    auto* self = static_cast<TWkBrowser*>(p);
    CefRefPtr<TWkBrowser> keep(self);
    try {
        const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const char* frameName = webkit_navigation_action_get_frame_name(action);
        // Read and cleared in one step, so one agreement from OnDecidePolicy covers one window. A
        // script pop-up finds the flag down and is asked about here.
        const bool asked = std::exchange(self->popupAsked_, false);
        if (!asked && self->client_->OnBeforePopup(keep, self->GetMainFrame(), std::string(target ? target : ""), frameName ? frameName : ""))
            return nullptr;
        // The engine's own pop-up: a window of its own, reported to the same client.
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
        // WebKit requires the view returned from "create" to be related to the one that asked.
        auto* popup = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(view));
        CefRefPtr<TWkBrowser> browser(new TWkBrowser(popup, self->client_));
        {
            std::lock_guard g(gBrowsersLock);
            gBrowsers[popup] = browser;
        }
        browser->Connect();
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(popup));
        // The window stays hidden until WebKit reports the pop-up ready to show.
        g_signal_connect(popup, "ready-to-show", G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_show_all(GTK_WIDGET(w)); }), window);
        // When the page closes its view, the window around it goes too and no empty frame is left
        // behind.
        g_signal_connect_swapped(popup, "destroy", G_CALLBACK(gtk_widget_destroy), window);
        // Posted, so this handler can first return the view to WebKit. The view may be gone again
        // by then, hence the test.
        PostUi([browser] {
            if (browser->View()) try { browser->Client()->OnAfterCreated(CefRefPtr<ICefBrowser>(browser.get())); } catch (...) {}
        });
        // No address is loaded here: WebKit itself loads the target into the view it gets back.
        return GTK_WIDGET(popup);
    } catch (...) {
        return nullptr;
    }
}

void TWkBrowser::OnPageClose(WebKitWebView* view, gpointer) { gtk_widget_destroy(GTK_WIDGET(view)); }

void TWkBrowser::OnDestroy(GtkWidget*, gpointer p) {
    auto* self = static_cast<TWkBrowser*>(p);
    // Erasing the map entry below may drop the last other reference; without this one the object
    // would vanish in the middle of the function.
    CefRefPtr<TWkBrowser> keep(self);
    // GTK may emit "destroy" more than once for a widget, and OnBeforeClose must be told once.
    if (self->closed_) return;
    try { self->client_->OnBeforeClose(keep); } catch (...) {}
    self->closed_ = true;
    // Works on a destroyed widget because the browser still holds its own reference to the view.
    g_signal_handlers_disconnect_by_data(self->view_, self);
    if (self->inspectorConnected_) g_signal_handlers_disconnect_by_data(webkit_web_view_get_inspector(self->view_), self);
    // The weak pointers are addresses of fields in this object. Left registered, a container that
    // outlives the browser would later write into freed memory.
    if (self->devToolsIn_) g_object_remove_weak_pointer(G_OBJECT(self->devToolsIn_), reinterpret_cast<gpointer*>(&self->devToolsIn_));
    self->devToolsIn_ = nullptr;
    if (self->devToolsView_) g_object_remove_weak_pointer(G_OBJECT(self->devToolsView_), reinterpret_cast<gpointer*>(&self->devToolsView_));
    self->devToolsView_ = nullptr;
    {
        std::lock_guard g(gBrowsersLock);
        gBrowsers.erase(self->view_);
    }
    // The view itself is released with the last reference of the browser.
}

// ---- creation ----

CefRefPtr<TWkBrowser> BrowserOfPageId(uint32_t pageId) {
    std::lock_guard g(gBrowsersLock);
    // The identifier is the view's page id stored as a signed number; casting it back gives the
    // original value for the comparison. The returned reference stays good after the lock is
    // dropped.
    for (const auto& [view, browser] : gBrowsers)
        if (static_cast<uint32_t>(browser->GetIdentifier()) == pageId) return browser;
    return {};
}

CefRefPtr<TWkBrowser> BrowserOfView(WebKitWebView* view) {
    std::lock_guard g(gBrowsersLock);
    auto it = gBrowsers.find(view);
    return it == gBrowsers.end() ? CefRefPtr<TWkBrowser>() : it->second;
}

bool CreateBrowser(GtkWidget* parent, CefRefPtr<ICefClient> client, const std::string& url,
                   const TCefBrowserSettings& settings) {
    auto& st = State();
    // Refused before anything is created, so a false return leaves nothing to clean up and no
    // client call pending.
    if (!st.initialized || !client || !GTK_IS_CONTAINER(parent)) return false;
    WebKitSettings* ws = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(ws, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(ws, TRUE);
    // The browser's own setting wins if it is given, even when it is false; otherwise the global
    // one applies.
    webkit_settings_set_disable_web_security(ws, settings.webSecurityDisabled.value_or(st.webSecurityDisabled) ? TRUE : FALSE);
    webkit_settings_set_hardware_acceleration_policy(ws, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", st.context, "settings", ws, nullptr));
    // The view holds its own reference to the settings.
    g_object_unref(ws);
    // The color is packed as alpha, red, green, blue from the top byte down: 0x80FF0000 gives
    // alpha 128/255, about 0.5, and red 1.0. An alpha of 0 leaves WebKit's own background in
    // place.
    if (const uint32_t c = settings.backgroundColor; (c >> 24) != 0) {
        const GdkRGBA rgba{((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0, (c >> 24) / 255.0};
        webkit_web_view_set_background_color(view, &rgba);
    }
    CefRefPtr<TWkBrowser> browser(new TWkBrowser(view, client));
    {
        std::lock_guard g(gBrowsersLock);
        gBrowsers[view] = browser;
    }
    browser->Connect();
    ConnectDownloads(st.context);
    gtk_container_add(GTK_CONTAINER(parent), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    // Created asynchronously, as the owner expects: it loads its first page from OnAfterCreated.
    PostUi([browser, url] {
        if (!browser->View()) return;
        try { browser->Client()->OnAfterCreated(CefRefPtr<ICefBrowser>(browser.get())); } catch (...) {}
        // The view is tested again because the client may have closed the browser inside
        // OnAfterCreated. With an empty address the first load is left to the client.
        if (!url.empty() && browser->View()) webkit_web_view_load_uri(browser->View(), url.c_str());
    });
    return true;
}

}  // namespace engine::wk
