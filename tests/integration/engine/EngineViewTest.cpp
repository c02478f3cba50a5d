// What a view is made with: no first page, its own web-security choice, its background colour,
// and keyboard focus given to it and taken away.
#include <gtest/gtest.h>
#include "integration/engine/EngineHarness.h"

using namespace engine;
using namespace enginetest;

namespace {

// Creates browsers with differing start addresses and settings, and observes them through the
// client's recorded events, the reports of page scripts, the pixels on screen and GTK's focus
// state. SetUp starts the engine and serves a page without a background and one that tries a
// cross-origin fetch. Since events arrive through the main loop, the tests run it until a
// condition holds, or for a fixed time where nothing should happen.
class EngineView : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Engine(), nullptr) << "engine did not start";
        ServeStandardPages();
        ServePage("/clear.html", TServed{200, "OK", "text/html", {}, "<!DOCTYPE html><html><body></body></html>"});
        // A fetch across origins, of an answer that allows no other origin.
        ServePage("/cors.html", TServed{200, "OK", "text/html", {}, R"(<!DOCTYPE html><html><body><script>
fetch('https://routed.test/r.js').then(function(r) { return r.text(); })
  .then(function() { testobj.Report('cors:read'); }, function() { testobj.Report('cors:refused'); });
</script></body></html>)"});
    }
};

// Counts the recorded requests whose URL contains part. Other tests of the same process may have
// added some, so callers compare with an earlier count.
size_t RequestsFor(const std::string& part) {
    size_t n = 0;
    for (const auto& r : RequestsSeen()) n += r.url.find(part) != std::string::npos;
    return n;
}

TEST_F(EngineView, ViewCreatedWithoutAddressLoadsNothingUntilTold) {
    const size_t before = RequestsFor("/index.html");
    TBrowserWindow w("");
    auto& c = *w.client;
    ASSERT_TRUE(w.created);
    ASSERT_TRUE(RunUntil([&] { return bool(c.browser); }));
    // That nothing loads cannot be waited for as a condition, so the loop runs for a fixed time in
    // which a stray load could show.
    RunFor(700);
    EXPECT_EQ(c.loadStarts, 0);
    EXPECT_TRUE(c.loadEnds.empty());
    EXPECT_TRUE(c.browsed.empty());
    c.browser->GetMainFrame()->LoadUrl("cvtest://app/index.html");
    ASSERT_TRUE(RunUntil([&] { return c.MainLoaded("index.html") && c.HasReport("echo"); }));
    // Leaves time for a second load to be recorded before the counts are checked.
    RunFor(300);
    size_t mainEnds = 0;
    // loadEnds also holds the ends of sub-frames; adding the flag counts only those of the main
    // frame.
    for (const auto& l : c.loadEnds) mainEnds += l.main;
    EXPECT_EQ(mainEnds, 1u) << "the page is loaded once";
    EXPECT_EQ(RequestsFor("/index.html"), before + 1);
}

TEST_F(EngineView, WebSecurityIsEachViewsOwnChoice) {
    // The harness's engine runs with the switch "disable-web-security".
    const struct {
        const char* name;
        // Three states: without a value the view leaves the choice to the engine's switch, while
        // true or false overrides it.
        std::optional<bool> disabled;
        const char* expected;
    } cases[] = {
        {"unset follows the switch", std::nullopt, "cors:read"},
        {"disabled", true, "cors:read"},
        {"enabled", false, "cors:refused"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TCefBrowserSettings settings;
        settings.webSecurityDisabled = k.disabled;
        TBrowserWindow w("cvtest://app/cors.html", settings);
        ASSERT_TRUE(RunUntil([&] { return w.client->HasReport("cors:"); }));
        EXPECT_EQ(w.client->Report("cors:"), k.expected);
    }
}

// The colour at the middle of the window, as 0xRRGGBB.
uint32_t MiddlePixel(GtkWidget* window) {
    GdkWindow* gw = gtk_widget_get_window(window);
    // 0xffffffff lies outside the 24-bit colours compared with, so a window that cannot be
    // captured yet matches no case and the caller's wait goes on.
    if (!gw) return 0xffffffff;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gw, 0, 0, gdk_window_get_width(gw), gdk_window_get_height(gw));
    if (!shot) return 0xffffffff;
    const int x = gdk_pixbuf_get_width(shot) / 2, y = gdk_pixbuf_get_height(shot) / 2;
    // Rows may be padded, so the row offset uses the rowstride and not width times channels.
    const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) + x * gdk_pixbuf_get_n_channels(shot);
    // The bytes come in the order red, green, blue: 00, c0, 00 gives 0x00c000. An alpha byte, if
    // there is one, is ignored.
    const uint32_t rgb = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    g_object_unref(shot);
    return rgb;
}

TEST_F(EngineView, BackgroundColourShowsUnderAPageWithoutOne) {
    const struct {
        uint32_t argb, rgb;
    } cases[] = {{0xff00c000, 0x00c000}, {0x00123456, 0xffffff}, {0, 0xffffff}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.argb);
        TCefBrowserSettings settings;
        settings.backgroundColor = k.argb;
        TBrowserWindow w("cvtest://app/clear.html", settings);
        ASSERT_TRUE(RunUntil([&] { return w.client->MainLoaded("clear.html"); }));
        // The end of the load does not mean the page is painted, so the pixel is sampled again
        // until it matches or 5 seconds pass.
        EXPECT_TRUE(RunUntil([&] { return MiddlePixel(w.window) == k.rgb; }, 5000))
            << std::hex << MiddlePixel(w.window) << " instead of " << k.rgb;
    }
}

TEST_F(EngineView, FocusGoesToTheViewAndAway) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // A second focusable widget in the same window, so that focus has somewhere else to be than
    // the view.
    GtkWidget* entry = gtk_entry_new();
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);
    CefRefPtr<TTestClient> client(new TTestClient);
    TCefBrowserSettings settings;
    ASSERT_TRUE(Engine()->browser_create(box, client.get(), "cvtest://app/clear.html", &settings));
    ASSERT_TRUE(RunUntil([&] { return client->MainLoaded("clear.html"); }));
    // The view must start without focus, or the wait after SetFocus(true) would hold at once and
    // prove nothing.
    gtk_widget_grab_focus(entry);
    auto* view = static_cast<GtkWidget*>(client->browser->GetHost()->GetWindowHandle());
    ASSERT_FALSE(gtk_widget_is_focus(view));
    client->browser->GetHost()->SetFocus(true);
    EXPECT_TRUE(RunUntil([&] { return gtk_widget_is_focus(view); }, 5000));
    client->browser->GetHost()->SetFocus(false);
    EXPECT_TRUE(RunUntil([&] { return !gtk_widget_is_focus(view); }, 5000));
    gtk_widget_destroy(window);
    RunFor(50);
}

}  // namespace
