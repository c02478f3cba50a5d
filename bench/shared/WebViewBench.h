#pragma once
// What the benchmarks with web views share: the main loop until a condition holds, a script run
// in a page with its number result, an undecorated window, medians and ranges of rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <gtk/gtk.h>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace benchview {

inline bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

// Runs an async function body in the page; its number result (-1 when the script failed).
inline double RunJs(WebKitWebView* view, const std::string& body) {
    struct TResult { bool done = false; double value = -1; } r;
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer p) {
            auto* out = static_cast<TResult*>(p);
            GError* e = nullptr;
            JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &e);
            if (v) { out->value = jsc_value_to_double(v); g_object_unref(v); }
            else { std::fprintf(stderr, "script failed: %s\n", e ? e->message : "?"); g_clear_error(&e); }
            out->done = true;
        },
        &r);
    RunUntil([&] { return r.done; }, 600000);
    return r.value;
}

inline GtkWidget* Window() {
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(w), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(w), 400, 300);
    gtk_widget_show(w);
    return w;
}

// A view of the context in a window of its own.
inline WebKitWebView* NewViewInWindow(WebKitWebContext* context) {
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    GtkWidget* window = Window();
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    return view;
}

// Loads the address and serves the loop until the load has finished.
inline bool LoadAndWait(WebKitWebView* view, const char* uri) {
    bool loaded = false;
    const gulong id = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer p) {
        if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(p) = true;
    }), &loaded);
    webkit_web_view_load_uri(view, uri);
    const bool ok = RunUntil([&] { return loaded; });
    g_signal_handler_disconnect(view, id);
    return ok;
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// " (lowest-highest)".
inline std::string Range(const std::vector<double>& v) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return " (" + std::to_string(static_cast<int>(*lo)) + "-" + std::to_string(static_cast<int>(*hi)) + ")";
}

}  // namespace benchview
