// A view's resource requests: native addresses to the native scheme, the offline hosts' and page
// scripts' requests to the offline cache with the view's pre-load flag, everything else to the
// engine; a page script's text reaches the view's list, never the page.
#include <memory>

#include "Hostcore/browser/BrowserResourceRouting.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/native/WebNativeScheme.h"
#include "Hostcore/offline/ResManage.h"
#include "Hostcore/offline/ResourceHandle.h"
#include "FakeEngineBrowser.h"
#include "WindowsFixture.h"
#include "platform/Clock.h"
#include "unit/offline_cache/CacheTestKit.h"
#include "unit/offline_cache/HandlerDriver.h"

namespace {

// The teardown runs in the reverse order of the setup: the window goes while the offline host and
// the hand-moved clock are still in place, and the clock is taken out last.
class ResourceRoutingTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        clock = std::make_shared<platform::ManualClock>(std::chrono::system_clock::now());
        clock->Advance(100000);
        // The clock is installed before the view opens, so a time the view notes while opening
        // already belongs to the clock the tests move.
        platform::SetClock(clock);
        // Host and path are written here in mixed case and the requests use other capitals, so the
        // tests also show that the offline address is matched without regard to case.
        GetPortico().FlstOffLineHost.SetValue("web", "http://Cache.Example/app/");
        view = OpenEngineView(window, fake, 7, "about:blank");
    }
    void TearDown() override {
        delete window;
        GetPortico().FlstOffLineHost.Clear();
        WindowsTest::TearDown();
        platform::SetClock(nullptr);
    }
    // Asks the routing hook the way the engine would for one request of the main frame. A null
    // result is an answer too: the engine loads the address itself.
    engine::CefRefPtr<engine::ICefResourceHandler> Route(const std::string& url,
                                                         engine::TCefResourceType type = engine::RT_OTHER) {
        auto r = engine::CefRequestCreate();
        r->SetUrl(url);
        r->SetResourceType(type);
        return cefBrowserGetResourceHandler(*view, fake, fake->GetMainFrame(), r);
    }
    // The pre-load flag the cache handler of an offline host's request was given.
    bool PreLoadOf(const std::string& url) {
        // Each call is a real request, so asking for the flag can itself move the quiet window on.
        // With the wrong handler the check fails and false comes back, so the test goes on without
        // following a null pointer.
        auto h = Route(url);
        auto* cache = dynamic_cast<TcvCefResourceHandle*>(h.get());
        EXPECT_NE(cache, nullptr) << url;
        return cache && cache->CanPreLoad();
    }

    std::shared_ptr<platform::ManualClock> clock;
    TfrmSubBrowser* window = nullptr;
    TMyBrowser* view = nullptr;
    engine::CefRefPtr<TFakeBrowser> fake;
};

}  // namespace

TEST_F(ResourceRoutingTest, WhoAnswersWhichRequest) {
    // The native prefix must match exactly from the first character: capitals or a leading space
    // send the request to the engine. The offline prefix ignores case but needs its closing slash,
    // so ".../app" is outside ".../app/". A page script needs both the script type and an address
    // ending in ".pas" in either case; "?v=1" after it is enough to miss.
    enum Who { kEngine, kNative, kCache };
    struct Case {
        const char* url;
        engine::TCefResourceType type;
        Who who;
        bool pageScript;
    } cases[] = {
        {"https://native//public/a.txt", engine::RT_OTHER, kNative, false},
        {"http://native//public/a.txt", engine::RT_IMAGE, kNative, false},
        {"HTTPS://NATIVE//public/a.txt", engine::RT_OTHER, kEngine, false},
        {"https://Native//public/a.txt", engine::RT_OTHER, kEngine, false},
        {" https://native//public/a.txt", engine::RT_OTHER, kEngine, false},
        {"http://cache.example/APP/js/a.js", engine::RT_SCRIPT, kCache, false},
        {"http://cache.example/app", engine::RT_OTHER, kEngine, false},
        {"http://other.example/app/a.js", engine::RT_SCRIPT, kEngine, false},
        {"http://other.example/s/main.pas", engine::RT_SCRIPT, kCache, true},
        {"http://other.example/s/MAIN.PAS", engine::RT_SCRIPT, kCache, true},
        {"http://other.example/s/main.pas", engine::RT_OTHER, kEngine, false},
        {"http://other.example/s/main.pas?v=1", engine::RT_SCRIPT, kEngine, false},
        {"http://cache.example/app/s/x.pas", engine::RT_SCRIPT, kCache, true},
        {"http://cache.example/app/s/x.pas", engine::RT_OTHER, kCache, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The view keeps its list from row to row, so the growth is checked and not the total.
        // MAIN.PAS must add an entry although main.pas is listed already.
        const std::size_t scripts = view->ResDataCount();
        auto h = Route(c.url, c.type);
        EXPECT_EQ(dynamic_cast<TWebNativeScheme*>(h.get()) != nullptr, c.who == kNative);
        EXPECT_EQ(dynamic_cast<TcvCefResourceHandle*>(h.get()) != nullptr, c.who == kCache);
        EXPECT_EQ(h.get() == nullptr, c.who == kEngine);
        EXPECT_EQ(view->ResDataCount(), scripts + (c.pageScript ? 1 : 0));
        EXPECT_NE(Log().find(std::string("请求:") + c.url), std::string::npos);
    }
}

TEST_F(ResourceRoutingTest, PreLoadFlagAndItsQuietWindow) {
    const std::string url = "http://cache.example/app/a.js";
    EXPECT_FALSE(PreLoadOf(url)) << "no pre-load before any page loaded";
    view->SetbCanPreLoad(true);
    EXPECT_TRUE(PreLoadOf(url));
    // The pre-loaded page's load end: from now on each request within 2500 ms moves the window on.
    fake->Main().SetUrl("http://cache.example/app/index.html");
    view->cefBrowserLoadEnd(fake, fake->GetMainFrame(), 200);
    EXPECT_FALSE(view->bCanPreLoad());
    // The gaps count from the last request that was let through: 1000, 2499 and 2499 all pass
    // although they add up to 5998 ms. Exactly 2500 is too late, and the request 1 ms after it
    // fails as well, so a late request does not open the window again.
    struct Step {
        int afterMs;
        bool preload;
    } steps[] = {{1000, true}, {2499, true}, {2499, true}, {2500, false}, {1, false}};
    for (const Step& s : steps) {
        clock->Advance(s.afterMs);
        EXPECT_EQ(PreLoadOf(url), s.preload) << "after " << s.afterMs << " ms";
    }
}

TEST_F(ResourceRoutingTest, APageScriptsTextReachesTheViewNotThePage) {
    // The script is in the store and the network is down: the answer needs no network.
    TempDir store;
    const std::string root = store.path() + "/";
    {
        platform::SetClock(nullptr);  // the cache thread's pauses would move the test's clock
        TResManage writer;
        writer.LoadIndex(root, "", 1000, {{"web", "http://cache.example/app/"}});
        cachetest::FastTimings(writer);
        writer.AppendRes(cachetest::Record(root, "web", "s/mainscript.pas", "begin end.", "text/plain"));
        writer.Start("");
        // An empty queue alone would not show that the record reached the index, so the entry
        // count is awaited too before the index is saved. The manager below reads the same folder
        // and can find only what was written there.
        ASSERT_TRUE(cachetest::WaitForCache([&] { return writer.PendingCount() == 0 && writer.EntryCount("web") == 1; }));
        writer.SaveRes();
    }
    platform::SetClock(clock);
    TResManage& manage = *GetResManage();
    manage.LoadIndex(root, "", 1000, {{"web", "http://cache.example/app/"}});
    manage.bCanConect = false;
    const std::string url = "http://cache.example/app/s/MainScript.pas";
    auto request = engine::CefRequestCreate();
    request->SetUrl(url);
    request->SetResourceType(engine::RT_SCRIPT);
    auto h = cefBrowserGetResourceHandler(*view, fake, fake->GetMainFrame(), request);
    ASSERT_NE(h.get(), nullptr);
    EXPECT_EQ(view->GetIncludeScript(true), "") << "not before the answer is settled";
    handlertest::TDriven d = handlertest::Drive(h, request);
    // The manager was not made by this test, so its network switch is put back before the checks.
    manage.bCanConect = true;
    EXPECT_EQ(d.status, 200);
    EXPECT_EQ(d.body, "");
    // The stored name is lower case and the request says MainScript.pas, yet the text is found. It
    // gains a line end on its way into the view's list, while the page gets status 200 with an
    // empty body.
    EXPECT_EQ(view->GetIncludeScript(true), "begin end.\r\n");
    EXPECT_EQ(view->GetIncludeScript(false), "") << "the main script is told by its name";
}
