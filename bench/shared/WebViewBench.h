#pragma once
// What the benchmarks with web views share: a display, the main loop until a condition holds, a script run
// in a page with its number result, an undecorated window, medians and ranges of rounds, and two
// sides of a measure taking turns over the rounds with their figures and ratio printed.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <gtk/gtk.h>
#include <unistd.h>
#include <string>
#include <vector>
#include <webkit2/webkit2.h>

namespace benchview {

// Without a display the benchmark starts again on an X server of its own (the tests' display
// starter of the source tree); where that cannot be, it says so and ends.
inline void EnsureDisplay(char** argv) {
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return;
#ifdef CORVANE_WITH_DISPLAY
    std::vector<char*> args{const_cast<char*>(CORVANE_WITH_DISPLAY)};
    for (char** a = argv; *a; ++a) args.push_back(*a);
    args.push_back(nullptr);
    execv(CORVANE_WITH_DISPLAY, args.data());
#endif
    std::fprintf(stderr, "%s needs a display: run it under Xvfb (xvfb-run -a %s)\n", argv[0], argv[0]);
    std::exit(2);
}

inline bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

// A script started in a page: done once it has ended, with its number result (-1 when it failed).
struct TScript {
    bool done = false;
    double value = -1;
};

// Starts an async function body in the page; `out` is filled when it ends.
inline void StartJs(WebKitWebView* view, const std::string& body, TScript& out) {
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer p) {
            auto* r = static_cast<TScript*>(p);
            GError* e = nullptr;
            JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &e);
            if (v) { r->value = jsc_value_to_double(v); g_object_unref(v); }
            else { std::fprintf(stderr, "script failed: %s\n", e ? e->message : "?"); g_clear_error(&e); }
            r->done = true;
        },
        &out);
}

// Runs an async function body in the page; its number result (-1 when the script failed).
inline double RunJs(WebKitWebView* view, const std::string& body) {
    TScript r;
    StartJs(view, body, r);
    RunUntil([&] { return r.done; }, 600000);
    return r.value;
}

// A script's figure; a failed script (a wrong answer) ends the benchmark.
inline double Checked(WebKitWebView* view, const std::string& body) {
    const double v = RunJs(view, body);
    if (v < 0) {
        std::fprintf(stderr, "wrong answer: the measuring script failed\n");
        std::_Exit(1);
    }
    return v;
}

// Script bodies calling `call` n times in a row and answering the microseconds per call; each
// answer must be `expected`, else the script fails. The asynchronous call names its callback `cb`.
inline std::string AsyncCallLoop(const std::string& call, int n, const std::string& expected) {
    return "return await new Promise((res, rej) => { let i = 0; const n = " + std::to_string(n) +
           "; const want = " + expected + "; const t0 = performance.now(); function cb(v) { if (v !== want) { rej(new Error('wrong answer ' + v)); return; }"
           " if (++i === n) res((performance.now() - t0) * 1000 / n); else " + call + "; } " + call + "; });";
}

inline std::string SyncCallLoop(const std::string& call, int n, const std::string& expected) {
    return "const n = " + std::to_string(n) + "; const want = " + expected +
           "; const t0 = performance.now(); for (let i = 0; i < n; ++i) { const v = " + call +
           "; if (v !== want) throw new Error('wrong answer ' + v); } return (performance.now() - t0) * 1000 / n;";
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

// One printed figure: the measure, its value, the unit (and range).
inline void Row(const std::string& what, double v, const std::string& unit) {
    std::printf("%-76s %9.2f %s\n", what.c_str(), v, unit.c_str());
    std::fflush(stdout);
}

// The heading above the rows.
inline void Heading(int rounds) {
    std::printf("%-76s %12s\n", ("measure (median of " + std::to_string(rounds) + " rounds, lowest-highest)").c_str(),
                "value");
}

// Two sides take turns going first over the rounds.
inline void TakeTurns(int rounds, const std::function<void()>& sideA, const std::function<void()>& sideB) {
    for (int i = 0; i < rounds; ++i) {
        if (i % 2) sideB();
        sideA();
        if (i % 2 == 0) sideB();
    }
}

// Each side's median and range, then the ratio of the medians (first side / second side).
inline void PrintSides(const std::string& nameA, const std::vector<double>& a, const std::string& nameB,
                       const std::vector<double>& b, const std::string& unit, const std::string& ratioName) {
    Row(nameA, Median(a), unit + Range(a));
    Row(nameB, Median(b), unit + Range(b));
    Row(ratioName, Median(b) > 0 ? Median(a) / Median(b) : 0, "x");
}

// One figure of each side per round, the sides taking turns; printed as above.
inline void CompareSides(int rounds, const std::string& nameA, const std::function<double()>& sideA,
                         const std::string& nameB, const std::function<double()>& sideB, const std::string& unit,
                         const std::string& ratioName) {
    std::vector<double> a, b;
    TakeTurns(rounds, [&] { a.push_back(sideA()); }, [&] { b.push_back(sideB()); });
    PrintSides(nameA, a, nameB, b, unit, ratioName);
}

}  // namespace benchview
