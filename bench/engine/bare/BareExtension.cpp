// The bare comparison: a web-process extension that puts window.bare on pages, with an
// asynchronous call answered by a reply to a user message and a synchronous one answered
// through a futex in shared memory.
#include <string>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>
#include "bench/engine/BenchFutex.h"

namespace {

// What an asynchronous call needs when its reply arrives. It holds a reference on both objects, so
// neither can go away while the message is under way; the reply callback drops them and deletes
// the struct.
struct TCall {
    JSCValue* callback;
    JSCContext* context;
};

// Sends the message and returns true at once; the page's function runs later, when the reply comes
// in. Called without an argument it sends nothing and returns undefined.
JSCValue* AsyncCall(GPtrArray* args, gpointer page) {
    JSCContext* ctx = jsc_context_get_current();
    if (args->len < 1) return jsc_value_new_undefined(ctx);
    auto* call = new TCall{JSC_VALUE(g_object_ref(g_ptr_array_index(args, 0))), JSC_CONTEXT(g_object_ref(ctx))};
    webkit_web_page_send_message_to_view(
        WEBKIT_WEB_PAGE(page), webkit_user_message_new("bare.async", g_variant_new_string("x")), nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
            auto* c = static_cast<TCall*>(data);
            WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(src), res, nullptr);
            // A failed reply becomes an empty text, so the page's function still runs and its
            // check for 'r' fails. The text points into the reply, which is therefore released
            // after the call.
            const char* text = reply ? g_variant_get_string(webkit_user_message_get_parameters(reply), nullptr) : "";
            JSCValue* arg = jsc_value_new_string(c->context, text);
            JSCValue* r = jsc_value_function_call(c->callback, JSC_TYPE_VALUE, arg, G_TYPE_NONE);
            if (r) g_object_unref(r);
            g_object_unref(arg);
            if (reply) g_object_unref(reply);
            g_object_unref(c->callback);
            g_object_unref(c->context);
            delete c;
        },
        call);
    return jsc_value_new_boolean(ctx, TRUE);
}

// Blocks the page's script until the view side signals the block. The process id in the name gives
// each web process a block of its own.
JSCValue* SyncCall(GPtrArray*, gpointer page) {
    JSCContext* ctx = jsc_context_get_current();
    static benchfutex::TBlock* block = benchfutex::Open(("/cvbench-bare-" + std::to_string(getpid())).c_str());
    if (!block) return jsc_value_new_undefined(ctx);
    // Clears a signal left from an earlier call. This must happen before the message goes out, or
    // it could wipe out the new answer.
    block->word.store(0);
    const std::string key = "/cvbench-bare-" + std::to_string(getpid());
    // No reply callback is given, because this thread is about to sleep and the answer comes
    // through the block.
    webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(page),
                                         webkit_user_message_new("bare.sync", g_variant_new_string(key.c_str())),
                                         nullptr, nullptr, nullptr);
    if (!benchfutex::Wait(block, 30000)) return jsc_value_new_undefined(ctx);
    return jsc_value_new_string(ctx, block->text);
}

// Runs whenever a page gets a fresh window object, so bare is there again after each load. The
// context keeps what it was given, and the local references are released at the end.
void OnCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    JSCContext* ctx = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* obj = jsc_value_new_object(ctx, nullptr, nullptr);
    JSCValue* a = jsc_value_new_function_variadic(ctx, "call", G_CALLBACK(AsyncCall), page, nullptr, JSC_TYPE_VALUE);
    JSCValue* s = jsc_value_new_function_variadic(ctx, "sync", G_CALLBACK(SyncCall), page, nullptr, JSC_TYPE_VALUE);
    jsc_value_object_set_property(obj, "call", a);
    jsc_value_object_set_property(obj, "sync", s);
    jsc_context_set_value(ctx, "bare", obj);
    g_object_unref(a);
    g_object_unref(s);
    g_object_unref(obj);
    g_object_unref(ctx);
}

gboolean OnPageMessage(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
    // The browser's ping, answered at once.
    webkit_user_message_send_reply(message, webkit_user_message_new("bare.pong", nullptr));
    return TRUE;
}

}  // namespace

// WebKit looks this function up by name when it loads the extension, so it needs C linkage and
// default visibility. Pings are handled page by page, hence the second connection inside
// page-created.
extern "C" __attribute__((visibility("default"))) void webkit_web_extension_initialize(WebKitWebExtension* ext) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnCleared), nullptr);
    g_signal_connect(ext, "page-created", G_CALLBACK(+[](WebKitWebExtension*, WebKitWebPage* page, gpointer) {
        g_signal_connect(page, "user-message-received", G_CALLBACK(OnPageMessage), nullptr);
    }), nullptr);
}
