/*
 * Presents WebKit's pages, frames and JavaScriptCore contexts inside the web process through the
 * ICef interfaces. cv_render_attach stores the extension, reads the initialisation data, opens the
 * channel and connects the signals; from then on WebKit's callbacks create and release the browser
 * and context objects. RenderExecuteProcess has to come after it, since it fails without an
 * extension; it installs the application's handler and reports the pages that already exist.
 * Process messages arrive over the channel or as page messages, and both paths end in the
 * handler's OnProcessMessageReceived. One process-wide state holds the lookup tables and the stack
 * of entered contexts on which the exported value factories depend.
 */
#include "engine/webkit/render/RenderSide.h"

#include <cmath>
#include <set>
#include <unistd.h>
#include "engine/EngineApi.h"
#include "engine/webkit/Channel.h"
#include "engine/webkit/Messages.h"
#include "engine/webkit/Origins.h"
#include "engine/webkit/RenderAttach.h"
#include "engine/webkit/RoutedRequests.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"

namespace engine::wk {
namespace {

// State shared by the whole web process. A live context stands in both contexts and byJs, and the
// two entries have to be added and removed together.
struct TRenderState {
    WebKitWebExtension* ext = nullptr;
    CefRefPtr<ICefRenderProcessHandler> handler;
    // Keyed by the bare page pointer, which holds no reference; OnPageGone takes the entry out
    // when the page is disposed.
    std::map<WebKitWebPage*, CefRefPtr<TRBrowser>> browsers;
    std::map<int64_t, CefRefPtr<TRContext>> contexts;  // by frame id: the frame's live context
    // Plain pointers kept alive by the references in contexts, so an entry must not outlive its
    // partner there.
    std::map<JSCContext*, TRContext*> byJs;
    // A stack: the last element is the context in which new values are made. Each push needs its
    // own pop, or later values land in the wrong context.
    std::vector<JSCContext*> entered;
    // Name and source, in order of registration; OnWindowObjectCleared runs them in that order in
    // each new context.
    std::vector<std::pair<std::string, std::string>> extensions;
    CefRefPtr<TChannel> channel;
    // Set once the initialisation data has been read; until then RenderInfo gives null.
    bool told = false;
    TCefRenderInfo info;
    std::set<std::string> routedOrigins;  // as OriginKey writes them
};

// Created on first use and never deleted, so no destructor releases WebKit objects while the
// process is exiting.
TRenderState& R() {
    static auto* st = new TRenderState;
    return *st;
}

// Belongs to the script function it was made for: JavaScriptCore deletes it with that function,
// which also drops the handler reference.
struct TFunctionData {
    std::string name;
    CefRefPtr<ICefv8Handler> handler;
};

// Copies a GLib-allocated string and frees it, so the caller must not use the pointer again. Null
// gives an empty text.
std::string TakeText(char* s) {
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// The TRValue holds its own reference. Pass take as true for results that JavaScriptCore hands
// over, whose extra reference is dropped here, and false for borrowed values such as callback
// arguments.
CefRefPtr<ICefv8Value> Wrap(JSCValue* v, bool take) {
    if (!v) return {};
    CefRefPtr<ICefv8Value> out(new TRValue(v));
    if (take) g_object_unref(v);
    return out;
}

// Returns the pending exception's text and clears it, so it can't be mistaken for the outcome of
// the next evaluation. An empty result means no exception, which is why an exception with an empty
// message is reported as "exception".
std::string TakeException(JSCContext* ctx) {
    JSCException* e = jsc_context_get_exception(ctx);
    if (!e) return {};
    std::string text = jsc_exception_get_message(e) ? jsc_exception_get_message(e) : "exception";
    jsc_context_clear_exception(ctx);
    return text.empty() ? "exception" : text;
}

// Entry point for script calls to functions made by cv_v8value_create_function. The returned value
// carries a reference that JavaScriptCore takes over; a call that was not handled, or that set no
// return value, yields undefined.
JSCValue* NativeCall(GPtrArray* args, gpointer data) {
    auto* fn = static_cast<TFunctionData*>(data);
    JSCContext* ctx = jsc_context_get_current();
    if (!ctx) return nullptr;
    // Makes the calling context current, so values the handler creates during Execute belong to
    // it.
    R().entered.push_back(ctx);
    JSCValue* result = nullptr;
    try {
        TCefv8ValueArray arguments;
        for (guint i = 0; args && i < args->len; ++i) arguments.push_back(Wrap(JSC_VALUE(g_ptr_array_index(args, i)), false));
        // The handler receives the global object here, whatever `this` the script used for the
        // call.
        CefRefPtr<ICefv8Value> object = Wrap(jsc_context_get_global_object(ctx), true);
        CefRefPtr<ICefv8Value> retval;
        std::string exception;
        const bool handled = fn->handler && fn->handler->Execute(fn->name, object, arguments, retval, exception);
        // An exception text wins over a return value: the script sees the throw and retval is
        // ignored.
        if (!exception.empty()) jsc_context_throw(ctx, exception.c_str());
        else if (handled && retval) result = JSC_VALUE(g_object_ref(static_cast<TRValue*>(retval.get())->Js()));
    } catch (...) {
    }
    // Stands after the catch so that the stack is restored on both paths; a C++ exception must not
    // travel through JavaScriptCore's C frames.
    R().entered.pop_back();
    return result ? result : jsc_value_new_undefined(ctx);
}

// Reports a frame event to the browser side. The tuple holds frame id, main-frame flag, name,
// address, kind and status, and its layout is shared with FrameLoaded and ReleaseContext. A
// missing address is sent as an empty text, because a variant string can't be null.
void SendFrame(WebKitWebPage* page, WebKitFrame* frame, int kind, int status, const std::string& name) {
    const char* uri = webkit_frame_get_uri(frame);
    GVariant* p = g_variant_new("(xbssii)", static_cast<gint64>(webkit_frame_get_id(frame)),
                                webkit_frame_is_main_frame(frame), name.c_str(), uri ? uri : "", kind, status);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kMsgFrame, p), nullptr, nullptr, nullptr);
}

// `tell`: the live page whose browser side forgets the frame too (none while the page goes).
void ReleaseContext(int64_t frameId, WebKitWebPage* tell = nullptr) {
    auto& st = R();
    auto it = st.contexts.find(frameId);
    if (it == st.contexts.end()) return;
    // This reference keeps the context alive after the map entry is gone, for the handler call and
    // the clean-up below.
    CefRefPtr<TRContext> old = it->second;
    // Removed before the handler runs, so a nested release of the same frame finds nothing and the
    // handler is told once.
    st.contexts.erase(it);
    if (st.handler) {
        try { st.handler->OnContextReleased(old->GetBrowser(), old->GetFrame(), CefRefPtr<ICefv8Context>(old.get())); } catch (...) {}
    }
    // Follows the handler call, so that OnContextReleased still receives a context that has not
    // been invalidated.
    old->Invalidate();
    st.byJs.erase(old->Js());
    if (tell) {
        // For a release just the frame id and the kind carry information; the other fields are
        // fillers that keep the tuple's layout.
        GVariant* p = g_variant_new("(xbssii)", static_cast<gint64>(frameId), FALSE, "", "", kFrameReleased, 0);
        webkit_web_page_send_message_to_view(tell, webkit_user_message_new(kMsgFrame, p), nullptr, nullptr, nullptr);
    }
}

// Load end of a frame, seen from inside it.
JSCValue* FrameLoaded(GPtrArray*, gpointer data) {
    // The listener holds a frame id, not a context pointer, so a load event that comes after the
    // context was released finds nothing and sends no message.
    const int64_t frameId = *static_cast<int64_t*>(data);
    auto ctx = ContextOfFrame(frameId);
    if (ctx && ctx->IsValid()) {
        auto* browser = static_cast<TRBrowser*>(ctx->GetBrowser().get());
        // Reads the HTTP status from the navigation timing entry. Where the entry or its
        // responseStatus is missing, the status stays 0, which therefore means unknown and not
        // failure.
        std::string code = "(function(){var e=performance.getEntriesByType&&performance.getEntriesByType('navigation')[0];"
                           "return e&&e.responseStatus?e.responseStatus:0;})()";
        CefRefPtr<ICefv8Value> ret;
        std::string exc;
        int status = 0;
        if (ctx->Eval(code, ret, exc) && ret && ret->IsInt()) status = ret->GetIntValue();
        CefRefPtr<ICefv8Value> nameV;
        std::string name;
        if (ctx->Eval("window.name", nameV, exc) && nameV && nameV->IsString()) name = nameV->GetStringValue();
        auto* fr = static_cast<TRFrame*>(ctx->GetFrame().get());
        GVariant* p = g_variant_new("(xbssii)", static_cast<gint64>(frameId), fr->IsMain(), name.c_str(),
                                    fr->GetUrl().c_str(), kFrameLoadEnd, status);
        webkit_web_page_send_message_to_view(browser->Page(), webkit_user_message_new(kMsgFrame, p), nullptr, nullptr, nullptr);
    }
    JSCContext* current = jsc_context_get_current();
    return current ? jsc_value_new_undefined(current) : nullptr;
}

// Builds the new script context of a frame whenever WebKit gives it a fresh window object. The
// steps run in a fixed order: release the old contexts, register the new one, report the load
// start, add the load listener, run the extensions, then tell the handler.
void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    auto& st = R();
    try {
        auto bit = st.browsers.find(page);
        if (bit == st.browsers.end()) return;
        CefRefPtr<TRBrowser> browser = bit->second;
        const int64_t frameId = static_cast<int64_t>(webkit_frame_get_id(frame));
        // The old context has to go before the new one is stored under the same frame id; released
        // later, it would take the new entry with it.
        ReleaseContext(frameId, page);
        if (webkit_frame_is_main_frame(frame)) {
            browser->SetMainFrameId(frameId);
            // A new main document: the sub-frames of the old one went with it.
            std::vector<int64_t> old;
            // The ids are collected first because ReleaseContext erases from the map being walked.
            // The new context is not registered yet, so whatever matches this browser is left over
            // from the old document.
            for (const auto& [id, c] : st.contexts)
                if (c->GetBrowser()->GetIdentifier() == browser->GetIdentifier()) old.push_back(id);
            for (auto id : old) ReleaseContext(id, page);
        }
        JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, world);
        CefRefPtr<TRFrame> fr(new TRFrame(browser, frame));
        CefRefPtr<TRContext> ctx(new TRContext(js, browser, fr));
        // TRContext took its own reference, so the one returned by WebKit is dropped here.
        g_object_unref(js);
        st.contexts[frameId] = ctx;
        st.byJs[ctx->Js()] = ctx.get();
        SendFrame(page, frame, kFrameLoadStart, 0, "");
        // The frame's load end, reported from its own load event.
        auto* idBox = new int64_t(frameId);
        JSCValue* done = jsc_value_new_function_variadic(ctx->Js(), nullptr, G_CALLBACK(FrameLoaded), idBox,
                                                         [](gpointer p) { delete static_cast<int64_t*>(p); }, JSC_TYPE_VALUE);
        JSCValue* global = jsc_context_get_global_object(ctx->Js());
        JSCValue* r = jsc_value_object_invoke_method(global, "addEventListener", G_TYPE_STRING, "load", JSC_TYPE_VALUE, done,
                                                     G_TYPE_NONE);
        if (r) g_object_unref(r);
        g_object_unref(global);
        // The listener registration keeps the function alive, so this local reference is no longer
        // needed.
        g_object_unref(done);
        // Entered for the extensions and OnContextCreated, so that the handler can create values
        // and functions although no script is calling it.
        st.entered.push_back(ctx->Js());
        for (const auto& [name, code] : st.extensions) {
            CefRefPtr<ICefv8Value> ret;
            std::string exc;
            // Result and exception are dropped: an extension that throws does not stop the ones
            // after it.
            ctx->Eval(code, ret, exc);
        }
        if (st.handler) {
            try { st.handler->OnContextCreated(CefRefPtr<ICefBrowser>(browser.get()), CefRefPtr<ICefFrame>(fr.get()),
                                               CefRefPtr<ICefv8Context>(ctx.get())); } catch (...) {}
        }
        st.entered.pop_back();
    } catch (...) {
    }
}

// Handles messages sent to one page by the browser side. TRUE tells WebKit that the message was
// dealt with; unknown names and parameters of another type return FALSE.
gboolean OnPageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    auto& st = R();
    try {
        auto bit = st.browsers.find(page);
        if (bit == st.browsers.end()) return FALSE;
        const char* name = webkit_user_message_get_name(message);
        GVariant* params = webkit_user_message_get_parameters(message);
        if (!name || !params) return FALSE;
        if (g_str_equal(name, kMsgProcess)) {
            auto msg = ParseProcessMessage(VariantBytes(params));
            if (msg && st.handler) st.handler->OnProcessMessageReceived(CefRefPtr<ICefBrowser>(bit->second.get()), PID_BROWSER, msg);
            return TRUE;
        }
        // The type is checked before unpacking because g_variant_get requires a format that
        // matches the value exactly.
        if (g_str_equal(name, kMsgExec) && g_variant_is_of_type(params, G_VARIANT_TYPE("(xssi)"))) {
            gint64 id = 0;
            const char *code = nullptr, *url = nullptr;
            gint32 line = 0;
            // The &s formats borrow the strings from params, so they are valid just while the
            // message is alive.
            g_variant_get(params, "(x&s&si)", &id, &code, &url, &line);
            if (auto ctx = ContextOfFrame(id)) {
                CefRefPtr<ICefv8Value> ret;
                std::string exc;
                ctx->Eval(code ? code : "", ret, exc);
            }
            return TRUE;
        }
        if (g_str_equal(name, kMsgSource) && g_variant_is_of_type(params, G_VARIANT_TYPE("(xu)"))) {
            gint64 id = 0;
            guint32 req = 0;
            g_variant_get(params, "(xu)", &id, &req);
            std::string text;
            if (auto ctx = ContextOfFrame(id)) {
                CefRefPtr<ICefv8Value> ret;
                std::string exc;
                // Runs in the frame's own context, so the text is the document as it stands now,
                // with changes made by scripts, and not the source as it was loaded.
                if (ctx->Eval("document.documentElement?document.documentElement.outerHTML:''", ret, exc) && ret)
                    text = ret->GetStringValue();
            }
            // Sent even when the frame has no context or the script failed, with an empty text, so
            // the request still gets an answer. The request number is echoed for matching.
            webkit_web_page_send_message_to_view(page, webkit_user_message_new(kMsgSource, g_variant_new("(us)", req, text.c_str())),
                                                 nullptr, nullptr, nullptr);
            return TRUE;
        }
    } catch (...) {
    }
    return FALSE;
}

// Weak-reference callback: the page is already being disposed, so its pointer serves as a map key
// and must not be used for calls.
void OnPageGone(gpointer, GObject* where) {
    auto& st = R();
    auto* page = reinterpret_cast<WebKitWebPage*>(where);
    auto it = st.browsers.find(page);
    if (it == st.browsers.end()) return;
    // Keeps the browser object alive beyond the erase below, for the final handler call.
    CefRefPtr<TRBrowser> browser = it->second;
    std::vector<int64_t> frames;
    for (const auto& [id, ctx] : st.contexts)
        if (ctx->GetBrowser()->GetIdentifier() == browser->GetIdentifier()) frames.push_back(id);
    // No page is passed, since one that is going can't send messages. The handler thus hears of
    // the released contexts before it hears OnBrowserDestroyed.
    for (auto id : frames) ReleaseContext(id);
    browser->Gone();
    st.browsers.erase(it);
    if (st.handler) {
        try { st.handler->OnBrowserDestroyed(CefRefPtr<ICefBrowser>(browser.get())); } catch (...) {}
    }
}

// Requests of the routed origins name their page for the browser side's proxy, which asks that
// page's client for a handler; nobody else's request carries the name.
gboolean OnSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
    // Returning FALSE lets WebKit go on with the request, with the changed headers; TRUE would
    // stop it. No path here blocks a request.
    auto& st = R();
    const char* uri = webkit_uri_request_get_uri(request);
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    if (!uri || !headers || st.routedOrigins.empty()) return FALSE;
    if (!st.routedOrigins.count(OriginKey(uri))) {
        // Takes off a header of this name that the request may already carry, for example one set
        // by a page script.
        soup_message_headers_remove(headers, kRoutedPageHeader);
        return FALSE;
    }
    std::string value = std::to_string(webkit_web_page_get_id(page));
    const char* pageUri = webkit_web_page_get_uri(page);
    // A request for the page's own address is marked as the main document. Page 7 loading itself
    // sends "7;main", while an image on it sends "7".
    if (pageUri && g_str_equal(pageUri, uri)) value += ";main";
    // Replaces instead of appending, so a value set earlier does not remain beside this one.
    soup_message_headers_replace(headers, kRoutedPageHeader, value.c_str());
    return FALSE;
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    auto& st = R();
    CefRefPtr<TRBrowser> browser(new TRBrowser(page));
    st.browsers[page] = browser;
    g_signal_connect(page, "user-message-received", G_CALLBACK(OnPageMessage), nullptr);
    g_signal_connect(page, "send-request", G_CALLBACK(OnSendRequest), nullptr);
    // A weak reference, so that this table does not keep the page alive and its end is still
    // noticed.
    g_object_weak_ref(G_OBJECT(page), OnPageGone, nullptr);
    // Announces the page id on the channel before the handler is told, and so before anything the
    // handler sends from OnBrowserCreated.
    if (st.channel) st.channel->Send(static_cast<uint32_t>(browser->GetIdentifier()), kFrameHello, std::string());
    // Without a handler yet nothing is lost: RenderExecuteProcess reports the pages in the table
    // when it installs one.
    if (st.handler) {
        try { st.handler->OnBrowserCreated(CefRefPtr<ICefBrowser>(browser.get())); } catch (...) {}
    }
}

// Reads one text from the initialisation dictionary. A missing dictionary, a missing key and a
// value of another type all give an empty text; the borrowed string is copied on return.
std::string InitText(GVariant* data, const char* key) {
    const char* value = nullptr;
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_VARDICT) || !g_variant_lookup(data, key, "&s", &value) || !value)
        return {};
    return value;
}

// The browser side's word on the host. The platform's program path answers the host's program
// from now on in this process (every copy of the platform layer reads it from the environment).
void TellRenderInfo(GVariant* data) {
    auto& st = R();
    st.info.hostProgram = InitText(data, "host");
    st.info.frameworkFolder = InitText(data, "framework-folder");
    if (data && g_variant_is_of_type(data, G_VARIANT_TYPE_VARDICT)) {
        GVariantIter* it = nullptr;
        const char *a = nullptr, *b = nullptr;
        // A successful lookup allocates the iterator, which must be freed here; the strings it
        // yields are borrowed and copied into the lists.
        if (g_variant_lookup(data, "trusted", "as", &it)) {
            while (g_variant_iter_loop(it, "&s", &a)) st.info.trustedOrigins.emplace_back(a);
            g_variant_iter_free(it);
        }
        if (g_variant_lookup(data, "routed", "as", &it)) {
            while (g_variant_iter_loop(it, "&s", &a)) st.routedOrigins.emplace(a);
            g_variant_iter_free(it);
        }
        if (g_variant_lookup(data, "switches", "a(ss)", &it)) {
            while (g_variant_iter_loop(it, "(&s&s)", &a, &b)) st.info.switches.emplace_back(a, b);
            g_variant_iter_free(it);
        }
    }
    // An empty or relative path is not passed on, so the platform layer keeps its own answer in
    // that case.
    if (platform::IsAbsolutePath(st.info.hostProgram)) platform::SetHostProgramPath(st.info.hostProgram);
    // Set even when there was no data: RenderInfo then gives a record with empty fields, not null.
    st.told = true;
}

// A plain switch table, empty at first, that RenderExecuteProcess gives the application to fill. A
// switch without a value is stored with an empty one, so HasSwitch has to be asked to tell it from
// an absent switch.
class TRenderCommandLine : public CefRefCounted<ICefCommandLine> {
public:
    bool HasSwitch(const std::string& n) const override { return s_.count(n) > 0; }
    std::string GetSwitchValue(const std::string& n) const override { auto it = s_.find(n); return it == s_.end() ? "" : it->second; }
    // Indexing creates the entry if needed but leaves an existing value alone, so adding a bare
    // switch does not wipe an earlier value.
    void AppendSwitch(const std::string& n) override { s_[n]; }
    void AppendSwitchWithValue(const std::string& n, const std::string& v) override { s_[n] = v; }
    std::map<std::string, std::string> s_;
};

}  // namespace

// ---- values ----

TRValue::~TRValue() { if (v_) g_object_unref(v_); }

// True for whole numbers from lo to hi. 3.0 passes and 3.5 does not; 4294967295 is a UInt but no
// Int, and -1 the reverse. NaN and infinities fail, and so does negative zero, whose sign an
// integer would lose.
static bool IntegralIn(JSCValue* v, double lo, double hi) {
    if (!v || !jsc_value_is_number(v)) return false;
    const double d = jsc_value_to_double(v);
    if (!std::isfinite(d) || std::trunc(d) != d || d < lo || d > hi) return false;
    return !(d == 0 && std::signbit(d));
}

bool TRValue::IsInt() const { return IntegralIn(v_, -2147483648.0, 2147483647.0); }
bool TRValue::IsUInt() const { return IntegralIn(v_, 0.0, 4294967295.0); }
bool TRValue::IsDate() const { return v_ && jsc_value_is_object(v_) && jsc_value_object_is_instance_of(v_, "Date"); }

// One wrapper compared with itself is the same at once; two wrappers are compared by script with
// ===, so 1 and "1" differ. Empty handles are not the same as anything.
bool TRValue::IsSame(CefRefPtr<ICefv8Value> that) const {
    if (!that || !v_) return false;
    JSCValue* o = static_cast<TRValue*>(that.get())->v_;
    if (o == v_) return true;
    JSCContext* ctx = jsc_value_get_context(v_);
    // Strict identity of two handles of one object.
    JSCValue* fn = jsc_context_evaluate(ctx, "(function(a,b){return a===b;})", -1);
    JSCValue* r = jsc_value_function_call(fn, JSC_TYPE_VALUE, v_, JSC_TYPE_VALUE, o, G_TYPE_NONE);
    const bool same = r && jsc_value_to_boolean(r);
    if (r) g_object_unref(r);
    g_object_unref(fn);
    return same;
}

// Goes through a 64-bit integer because converting a negative double straight to unsigned is
// undefined; this way -1 becomes 4294967295.
uint32_t TRValue::GetUIntValue() const { return v_ ? static_cast<uint32_t>(static_cast<int64_t>(jsc_value_to_double(v_))) : 0; }

double TRValue::GetDoubleValue() const {
    if (!v_) return 0;
    // A date gives its getTime value, in milliseconds since 1970. Other values that are not
    // numbers give 0 without script conversion, so the text "5" is 0.
    if (IsDate()) {
        JSCValue* t = jsc_value_object_invoke_method(v_, "getTime", G_TYPE_NONE);
        const double d = t ? jsc_value_to_double(t) : 0;
        if (t) g_object_unref(t);
        return d;
    }
    return jsc_value_is_number(v_) ? jsc_value_to_double(v_) : 0;
}

// Converts nothing: a value that is not a string gives an empty text, not its printed form.
std::string TRValue::GetStringValue() const { return v_ && jsc_value_is_string(v_) ? TakeText(jsc_value_to_string(v_)) : ""; }

bool TRValue::HasValueByKey(const std::string& key) const {
    return v_ && jsc_value_is_object(v_) && jsc_value_object_has_property(v_, key.c_str());
}

// Null means that this is not an object; a missing property comes back as a wrapped undefined.
CefRefPtr<ICefv8Value> TRValue::GetValueByKey(const std::string& key) const {
    if (!v_ || !jsc_value_is_object(v_)) return {};
    return Wrap(jsc_value_object_get_property(v_, key.c_str()), true);
}

// The two flag sets have opposite senses: the V8 attributes forbid, the JavaScriptCore flags
// allow. Attributes of 0 give a writable, enumerable and configurable property; READONLY alone
// leaves just enumerable, since a configurable property could be redefined with a new value.
// Returns false if the definition threw.
bool TRValue::SetValueByKey(const std::string& key, CefRefPtr<ICefv8Value> value, int attributes) {
    if (!v_ || !jsc_value_is_object(v_) || !value) return false;
    int flags = 0;
    if (!(attributes & V8_PROPERTY_ATTRIBUTE_READONLY)) flags |= JSC_VALUE_PROPERTY_WRITABLE;
    if (!(attributes & V8_PROPERTY_ATTRIBUTE_DONTENUM)) flags |= JSC_VALUE_PROPERTY_ENUMERABLE;
    if (!(attributes & V8_PROPERTY_ATTRIBUTE_DONTDELETE) && !(attributes & V8_PROPERTY_ATTRIBUTE_READONLY))
        flags |= JSC_VALUE_PROPERTY_CONFIGURABLE;
    jsc_value_object_define_property_data(v_, key.c_str(), static_cast<JSCValuePropertyFlags>(flags),
                                          static_cast<TRValue*>(value.get())->v_);
    return TakeException(jsc_value_get_context(v_)).empty();
}

int TRValue::GetArrayLength() const {
    if (!IsArray()) return 0;
    JSCValue* len = jsc_value_object_get_property(v_, "length");
    const int n = len ? jsc_value_to_int32(len) : 0;
    if (len) g_object_unref(len);
    return n;
}

CefRefPtr<ICefv8Value> TRValue::GetValueByIndex(int index) const {
    // A negative index is refused before the cast, which would turn -1 into 4294967295.
    if (!IsObject() || index < 0) return {};
    return Wrap(jsc_value_object_get_property_at_index(v_, static_cast<guint>(index)), true);
}

std::string TRValue::GetFunctionName() const {
    if (!IsFunction()) return {};
    JSCValue* n = jsc_value_object_get_property(v_, "name");
    std::string name = n && jsc_value_is_string(n) ? TakeText(jsc_value_to_string(n)) : "";
    if (n) g_object_unref(n);
    return name;
}

CefRefPtr<ICefv8Handler> TRValue::GetFunctionHandler() const { return {}; }

CefRefPtr<ICefv8Value> TRValue::ExecuteFunctionWithContext(CefRefPtr<ICefv8Context> context, CefRefPtr<ICefv8Value> object,
                                                           const TCefv8ValueArray& arguments) {
    // Cleared first, so a call refused on the next line does not show the exception of an earlier
    // one.
    exception_.clear();
    if (!IsFunction() || !context || !context->IsValid()) return {};
    JSCContext* ctx = static_cast<TRContext*>(context.get())->Js();
    R().entered.push_back(ctx);
    // Function.prototype.call gives the explicit `this`.
    std::vector<JSCValue*> params;
    // An object given by the caller is borrowed, while the global object is a new reference that
    // has to be released; keeping them apart shows which one to free.
    JSCValue* self = object ? static_cast<TRValue*>(object.get())->Js() : nullptr;
    JSCValue* global = self ? nullptr : jsc_context_get_global_object(ctx);
    params.push_back(self ? self : global);
    // A null argument is passed as undefined, in a value created and owned here.
    for (const auto& a : arguments) params.push_back(a ? static_cast<TRValue*>(a.get())->Js() : jsc_value_new_undefined(ctx));
    JSCValue* r = jsc_value_object_invoke_methodv(v_, "call", static_cast<guint>(params.size()), params.data());
    // Frees the undefined fillers. Slot 0 holds `this`, so arguments are shifted by one: for {a,
    // null} the call gets {this, a, undefined}, and i = 1 frees params[2].
    for (size_t i = 0; i < arguments.size(); ++i)
        if (!arguments[i]) g_object_unref(params[i + 1]);
    if (global) g_object_unref(global);
    exception_ = TakeException(ctx);
    R().entered.pop_back();
    // After a throw the caller gets null and finds the text in exception_; the value returned by
    // the call is dropped.
    if (!exception_.empty()) {
        if (r) g_object_unref(r);
        return {};
    }
    return Wrap(r, true);
}

// ---- browser, frame, context ----

void TRBrowser::Reload() {
    // Reloads through script in the main frame, so without a live main context nothing happens.
    if (auto f = GetMainFrame()) f->ExecuteJavaScript("location.reload()", "", 0);
}

// A frame is reachable through its context, so this is null until the main document has one.
CefRefPtr<ICefFrame> TRBrowser::GetMainFrame() {
    auto ctx = page_ ? ContextOfFrame(mainFrameId_) : CefRefPtr<TRContext>();
    return ctx ? ctx->GetFrame() : CefRefPtr<ICefFrame>();
}

CefRefPtr<ICefFrame> TRBrowser::GetFrame(int64_t identifier) {
    auto ctx = ContextOfFrame(identifier);
    // Frame ids of all pages share one table, so a frame of another page has to be turned away
    // here.
    if (!ctx || ctx->GetBrowser()->GetIdentifier() != id_) return {};
    return ctx->GetFrame();
}

std::vector<int64_t> TRBrowser::GetFrameIdentifiers() {
    std::vector<int64_t> ids;
    for (const auto& [id, ctx] : R().contexts)
        if (ctx->GetBrowser()->GetIdentifier() == id_) ids.push_back(id);
    return ids;
}

std::string TRBrowser::GetTitle() const {
    auto ctx = page_ ? ContextOfFrame(mainFrameId_) : CefRefPtr<TRContext>();
    CefRefPtr<ICefv8Value> ret;
    std::string exc;
    return ctx && ctx->Eval("document.title", ret, exc) && ret ? ret->GetStringValue() : "";
}

// The frame of the script that is running (or entered) in this page; without one, the main frame.
TSender TRBrowser::Sender() const {
    TSender sender;
    // Script of another page may be the one running; the identifier check keeps its frame from
    // being named as the sender of this page's message.
    if (auto ctx = ContextOf(CurrentJsContext()); ctx && ctx->GetBrowser()->GetIdentifier() == id_) {
        auto frame = ctx->GetFrame();
        sender.frameId = frame->GetIdentifier();
        sender.main = frame->IsMain();
        sender.url = frame->GetUrl();
    } else {
        sender.frameId = mainFrameId_;
        sender.main = true;
        // Needs a live page; SendProcessMessage checks page_ before it calls this.
        const char* uri = webkit_web_page_get_uri(page_);
        sender.url = uri ? uri : "";
    }
    return sender;
}

// Sends to the browser side with the sending frame's details in front of the message. An open
// channel is preferred, and its result is final: a failed send is not tried again as a page
// message.
bool TRBrowser::SendProcessMessage(TCefProcessId target, CefRefPtr<ICefProcessMessage> message) {
    if (target != PID_BROWSER || !message || !page_) return false;
    std::string bytes = SenderAndMessage(Sender(), SerializeProcessMessage(*message));
    if (auto& channel = R().channel; channel && channel->Open())
        return channel->Send(static_cast<uint32_t>(id_), kFrameMessage, bytes);
    webkit_web_page_send_message_to_view(page_, webkit_user_message_new(kMsgProcess, BytesVariant(bytes)), nullptr, nullptr, nullptr);
    return true;
}

// Id and main flag are copied at construction, while the address is read from the frame whenever
// it is asked for. The frame reference is held until the destructor.
TRFrame::TRFrame(CefRefPtr<TRBrowser> browser, WebKitFrame* frame)
    : browser_(browser), frame_(WEBKIT_FRAME(g_object_ref(frame))),
      id_(static_cast<int64_t>(webkit_frame_get_id(frame))), main_(webkit_frame_is_main_frame(frame)) {}

TRFrame::~TRFrame() { g_object_unref(frame_); }

std::string TRFrame::GetName() const {
    auto ctx = ContextOfFrame(id_);
    CefRefPtr<ICefv8Value> ret;
    std::string exc;
    return ctx && ctx->Eval("window.name", ret, exc) && ret ? ret->GetStringValue() : "";
}

std::string TRFrame::GetUrl() const {
    const char* uri = webkit_frame_get_uri(frame_);
    return uri ? uri : "";
}

// Navigates by script, so the URL must first become a script literal, and a relative one resolves
// against the current document.
void TRFrame::LoadUrl(const std::string& url) { ExecuteJavaScript("location.href=" + JsString(url), "", 0); }

// Runs at once in the frame's live context. Without one the code is dropped, and the result and
// any script exception are not reported.
void TRFrame::ExecuteJavaScript(const std::string& code, const std::string&, int) {
    if (auto ctx = ContextOfFrame(id_)) {
        CefRefPtr<ICefv8Value> ret;
        std::string exc;
        ctx->Eval(code, ret, exc);
    }
}

// The visitor is called before this returns, with an empty text if there is no live context.
void TRFrame::GetSource(CefRefPtr<ICefStringVisitor> visitor) {
    if (!visitor) return;
    std::string text;
    if (auto ctx = ContextOfFrame(id_)) {
        CefRefPtr<ICefv8Value> ret;
        std::string exc;
        if (ctx->Eval("document.documentElement?document.documentElement.outerHTML:''", ret, exc) && ret)
            text = ret->GetStringValue();
    }
    visitor->Visit(text);
}

CefRefPtr<ICefv8Context> TRFrame::GetV8Context() const { return CefRefPtr<ICefv8Context>(ContextOfFrame(id_).get()); }

TRContext::TRContext(JSCContext* ctx, CefRefPtr<TRBrowser> browser, CefRefPtr<TRFrame> frame)
    : ctx_(JSC_CONTEXT(g_object_ref(ctx))), browser_(browser), frame_(frame) {}

TRContext::~TRContext() { g_object_unref(ctx_); }

CefRefPtr<ICefv8Value> TRContext::GetGlobal() const { return Wrap(jsc_context_get_global_object(ctx_), true); }

// Pushes the context as the current one; a successful Enter needs a matching Exit.
bool TRContext::Enter() {
    if (!IsValid()) return false;
    R().entered.push_back(ctx_);
    return true;
}

bool TRContext::Exit() {
    auto& e = R().entered;
    // Contexts must be left in reverse order: after entering A and then B, A's Exit returns false
    // until B has left. Validity is not checked, so a context released in the meantime can still
    // be popped.
    if (e.empty() || e.back() != ctx_) return false;
    e.pop_back();
    return true;
}

// Compares the JavaScriptCore contexts and not the wrappers around them.
bool TRContext::IsSame(CefRefPtr<ICefv8Context> that) const {
    return that && static_cast<TRContext*>(that.get())->ctx_ == ctx_;
}

// Runs code and reports true if it did not throw. An invalid context returns false and leaves both
// outputs untouched. After a throw retval may still hold a value, so callers have to test the
// result first.
bool TRContext::Eval(const std::string& code, CefRefPtr<ICefv8Value>& retval, std::string& exception) {
    if (!IsValid()) return false;
    JSCValue* r = jsc_context_evaluate(ctx_, code.c_str(), static_cast<gssize>(code.size()));
    exception = TakeException(ctx_);
    retval = Wrap(r, true);
    return exception.empty();
}

// An explicitly entered context takes precedence over the one whose script is running. Null if
// there is neither; the pointer is borrowed.
JSCContext* CurrentJsContext() {
    auto& e = R().entered;
    if (!e.empty()) return e.back();
    return jsc_context_get_current();
}

// Null for contexts that OnWindowObjectCleared did not register or that have been released since.
CefRefPtr<TRContext> ContextOf(JSCContext* ctx) {
    auto it = R().byJs.find(ctx);
    return it == R().byJs.end() ? CefRefPtr<TRContext>() : CefRefPtr<TRContext>(it->second);
}

CefRefPtr<TRContext> ContextOfFrame(int64_t frameId) {
    auto it = R().contexts.find(frameId);
    return it == R().contexts.end() ? CefRefPtr<TRContext>() : it->second;
}

const TCefRenderInfo* RenderInfo() { return R().told ? &R().info : nullptr; }

// Returns -1 if cv_render_attach has not stored an extension, else 0. The handler gets its two
// start-up calls before it hears of any page.
int RenderExecuteProcess(ICefApp* app) {
    auto& st = R();
    if (!st.ext) return -1;
    if (app) {
        CefRefPtr<TRenderCommandLine> cmd(new TRenderCommandLine);
        app->OnBeforeCommandLineProcessing("renderer", cmd);
        st.handler = app->GetRenderProcessHandler();
    }
    if (st.handler) {
        st.handler->OnRenderThreadCreated();
        st.handler->OnWebKitInitialized();
        // Pages created before the handler was installed are reported here; OnPageCreated reports
        // the later ones.
        for (const auto& [page, browser] : st.browsers) st.handler->OnBrowserCreated(CefRefPtr<ICefBrowser>(browser.get()));
    }
    return 0;
}

}  // namespace engine::wk

using namespace engine;
using namespace engine::wk;

extern "C" {

// Called by the web-process extension, with the browser side's initialisation data, before it
// starts the framework in this process.
__attribute__((visibility("default"))) bool cv_render_attach(WebKitWebExtension* ext, GVariant* data) {
    try {
        auto& st = R();
        // The first extension stays. Attaching it again succeeds without connecting the signals
        // twice, and a different one is refused.
        if (st.ext || !ext) return st.ext == ext;
        st.ext = ext;
        // Comes before the signals are connected, so the routed origins are known when the first
        // page sends a request.
        TellRenderInfo(data);
        st.channel = ConnectToBrowser(InitText(data, "channel"), [](uint32_t pageId, uint32_t kind, const std::string& bytes) {
            auto& r = R();
            if (kind != kFrameMessage) return;
            auto msg = ParseProcessMessage(bytes);
            if (!msg || !r.handler) return;
            // The channel carries page ids in 32 bits, so the browser's id is narrowed in the same
            // way before comparing. A message for a page that is not in the table is dropped.
            for (const auto& [page, browser] : r.browsers)
                if (static_cast<uint32_t>(browser->GetIdentifier()) == pageId) {
                    r.handler->OnProcessMessageReceived(CefRefPtr<ICefBrowser>(browser.get()), PID_BROWSER, msg);
                    return;
                }
        });
        g_signal_connect(ext, "page-created", G_CALLBACK(OnPageCreated), nullptr);
        // Connected to the default script world, the one the page's own scripts run in, so that
        // what the handler adds is visible to them.
        g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnWindowObjectCleared), nullptr);
        return true;
    } catch (...) {
        return false;
    }
}

__attribute__((visibility("default"))) ICefv8Context* cv_v8context_get_current() {
    try {
        auto ctx = ContextOf(CurrentJsContext());
        if (!ctx) return nullptr;
        // The caller receives this reference and has to release it; the local one ends with the
        // function.
        ctx->AddRef();
        return ctx.get();
    } catch (...) {
        return nullptr;
    }
}

// Makes a value in the current context and returns it with one reference for the caller, or null
// without a context or for an unknown kind. number serves several kinds: truth for a bool,
// milliseconds for a date, length for an array.
__attribute__((visibility("default"))) ICefv8Value* cv_v8value_create(int kind, double number, const char* text) {
    try {
        JSCContext* ctx = CurrentJsContext();
        if (!ctx) return nullptr;
        JSCValue* v = nullptr;
        switch (kind) {
        case V8K_UNDEFINED: v = jsc_value_new_undefined(ctx); break;
        case V8K_NULL: v = jsc_value_new_null(ctx); break;
        case V8K_BOOL: v = jsc_value_new_boolean(ctx, number != 0); break;
        // Script has a single number type, so the three kinds are stored alike; IsInt and IsUInt
        // later judge by the value.
        case V8K_INT: case V8K_UINT: case V8K_DOUBLE: v = jsc_value_new_number(ctx, number); break;
        case V8K_DATE: {
            JSCValue* ctor = jsc_context_get_value(ctx, "Date");
            v = jsc_value_constructor_call(ctor, G_TYPE_DOUBLE, number, G_TYPE_NONE);
            g_object_unref(ctor);
            break;
        }
        case V8K_STRING: v = jsc_value_new_string(ctx, text ? text : ""); break;
        case V8K_OBJECT: v = jsc_value_new_object(ctx, nullptr, nullptr); break;
        case V8K_ARRAY: {
            v = jsc_value_new_array(ctx, G_TYPE_NONE);
            JSCValue* len = jsc_value_new_number(ctx, number);
            // Setting length gives an empty array its size without creating elements: for 3 it has
            // length 3 and three holes.
            jsc_value_object_set_property(v, "length", len);
            g_object_unref(len);
            break;
        }
        default: return nullptr;
        }
        if (!v) return nullptr;
        auto* out = new TRValue(v);
        // The TRValue keeps its own reference, so the one from creation is dropped.
        g_object_unref(v);
        out->AddRef();
        return out;
    } catch (...) {
        return nullptr;
    }
}

__attribute__((visibility("default"))) ICefv8Value* cv_v8value_create_function(const char* name, ICefv8Handler* handler) {
    try {
        JSCContext* ctx = CurrentJsContext();
        if (!ctx || !name || !handler) return nullptr;
        // Ownership passes to the script function, whose destroy callback deletes it; the handler
        // therefore lives at least as long as script can call the function.
        auto* data = new TFunctionData{name, CefRefPtr<ICefv8Handler>(handler)};
        JSCValue* fn = jsc_value_new_function_variadic(ctx, name, G_CALLBACK(NativeCall), data,
                                                       [](gpointer p) { delete static_cast<TFunctionData*>(p); }, JSC_TYPE_VALUE);
        auto* out = new TRValue(fn);
        g_object_unref(fn);
        out->AddRef();
        return out;
    } catch (...) {
        return nullptr;
    }
}

__attribute__((visibility("default"))) bool cv_register_extension(const char* name, const char* code, ICefv8Handler*) {
    try {
        if (!name || !code) return false;
        // Both texts are copied, so the caller may free its own. The code runs in contexts created
        // from now on; those that already exist are not visited.
        R().extensions.emplace_back(name, code);
        return true;
    } catch (...) {
        return false;
    }
}

}  // extern "C"
