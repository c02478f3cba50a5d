#include <fstream>

#include "Hostcore/browser/BrowserMessages.h"
#include "Hostcore/browser/PageFailures.h"
#include "PseudoUrlFixture.h"
#include "platform/Messages.h"
#include "platform/Window.h"

namespace {

class PageFailures : public PseudoUrlTest {
protected:
    // The base SetUp must run first: it creates the "core" folder and makes it the Hostcore
    // folder, where the offline page is looked up.
    void SetUp() override {
        PseudoUrlTest::SetUp();
        platform::ForceDirectories(dir / "core/offLine");
        std::ofstream(offline) << "<html><body>offline</body></html>";
    }
    // A view showing `page` (set as its url, so that the view knows it), its calls forgotten.
    TMyBrowser* Showing(const std::string& page, TWebRunMode mode = TWebRunMode::RMAsAppForm) {
        TMyBrowser* view = OpenView(page, mode);
        view->Seturl(page);
        // Pumping before the clear lets the load caused by Seturl be recorded and dropped;
        // otherwise it would be counted as a reaction to the failure.
        Pump();
        fake->calls.clear();
        return view;
    }
    void Fail(TMyBrowser& view, int code) {
        // Posted rather than sent, so nothing happens until Pump delivers it. The code goes into
        // both message parameters.
        platform::PostMessage(view.Handle(), WM_LOAD_FAILED, static_cast<platform::WPARAM>(code), code);
        Pump();
    }
    int Events(int type) const {
        int n = 0;
        for (const auto& e : host.events) n += e.type == type;
        return n;
    }

    // Built from dir, a base class member, which is therefore constructed before this one.
    const std::string offline = dir / "core/offLine/OffLine.html";
    const std::string page = "http://example.test/page.html";
};

TEST_F(PageFailures, TheOfflinePageByFailureCode) {
    EXPECT_EQ(GetOfflinePagePath(), offline);
    const std::vector<std::string> offlineLoad{"load:file://" + offline};
    const struct {
        int code;
        // Code 3 loads the page again instead of the offline page, code 5 does nothing, and the
        // other codes here show the offline page.
        std::vector<std::string> loads;
        bool offlined;
    } cases[] = {
        {1, offlineLoad, true},
        {2, offlineLoad, true},
        {3, {"load:" + page}, false},
        {5, {}, false},
        {9, offlineLoad, true},
    };
    for (const auto& c : cases) {
        TMyBrowser* view = Showing(page, TWebRunMode::RMBrowser);  // nobody to ask
        Fail(*view, c.code);
        EXPECT_EQ(fake->calls, c.loads) << c.code;
        EXPECT_EQ(view->Offlined(), c.offlined) << c.code;
        EXPECT_EQ(view->url(), page) << "a reload goes back to the page";
        delete window;
        window = nullptr;
    }
}

TEST_F(PageFailures, ABlankViewAndAMissingOfflinePageShowNothing) {
    TMyBrowser* view = Showing("about:blank");
    Fail(*view, 2);
    EXPECT_TRUE(fake->calls.empty());
    EXPECT_FALSE(view->Offlined());
    // Type 11 is the load failure event, so for a blank view the host is not even asked.
    EXPECT_EQ(Events(11), 0);

    // With the file gone there is nothing to load, but the view still marks itself as offlined.
    std::filesystem::remove(offline);
    delete window;
    window = nullptr;
    view = Showing(page, TWebRunMode::RMBrowser);
    Fail(*view, 1);
    EXPECT_TRUE(fake->calls.empty());
    EXPECT_TRUE(view->Offlined()) << "counts as shown all the same";
}

TEST_F(PageFailures, TheRetryIsUsedOnceInTheViewsLife) {
    TMyBrowser* view = Showing(page);
    Fail(*view, 3);
    Fail(*view, 3);
    // A new address does not give the retry back: the first code 3 spent it, and bit 0 of FTagHis
    // keeps that fact for as long as the view lives.
    view->Seturl(page + "?again");
    Pump();
    fake->calls.clear();
    Fail(*view, 3);
    EXPECT_TRUE(fake->calls.empty());
    EXPECT_EQ(view->FTagHis & 1u, 1u);
}

TEST_F(PageFailures, TheHostMayGiveAnotherOfflinePageOrNone) {
    const std::string own = dir / "own.html";
    std::ofstream(own) << "own";
    const struct {
        // The host can answer in two ways, by changing the event's parameter or by returning
        // "OfflineUrl=..." as text. An empty value or a missing file means that no page is loaded,
        // though the view still counts as offlined.
        std::map<std::string, std::string> answer;
        std::string reply;
        std::vector<std::string> loads;
    } cases[] = {
        {{}, "", {"load:file://" + offline}},
        {{{"OfflineUrl", own}}, "", {"load:file://" + own}},
        {{}, "OfflineUrl=" + own, {"load:file://" + own}},
        {{{"OfflineUrl", ""}}, "", {}},
        {{{"OfflineUrl", dir / "missing.html"}}, "", {}},
    };
    for (const auto& c : cases) {
        TMyBrowser* view = Showing(page);
        host.answer = c.answer;
        host.replyText = c.reply;
        // Emptied so that the count below covers this failure alone.
        host.events.clear();
        Fail(*view, 2);
        ASSERT_EQ(Events(11), 1);
        const auto& e = host.events.back();
        EXPECT_EQ(e.name, "OnLoadFailed");
        EXPECT_EQ(e.params.at("URL"), page);
        // The event proposes the default page, which stays in force when the host changes nothing.
        EXPECT_EQ(e.params.at("OfflineUrl"), offline);
        EXPECT_EQ(e.params.at("Width"), "1000") << "the window defaults come along";
        EXPECT_EQ(fake->calls, c.loads) << c.reply;
        EXPECT_TRUE(view->Offlined());
        delete window;
        window = nullptr;
    }
}

TEST_F(PageFailures, LoadErrorsOfTheMainFrameFailThePageAndOthersAreOnlyLogged) {
    const struct {
        int code;
        bool mainFrame;
        bool otherBrowser;
        bool fails;
    } cases[] = {
        {-102, true, false, true},
        {-2, true, false, true},
        {-3, true, false, false},  // aborted: the view itself moved on
        {0, true, false, false},
        {7, true, false, false},
        {-105, false, false, false},
        {-105, true, true, false},
    };
    for (const auto& c : cases) {
        TMyBrowser* view = Showing(page, TWebRunMode::RMBrowser);
        // Its id 8 differs from the 7 that OpenView gives the view's own browser, so an error
        // reported for it belongs to somebody else.
        engine::CefRefPtr<TFakeBrowser> other(new TFakeBrowser(8));
        engine::CefRefPtr<engine::ICefBrowser> browser = c.otherBrowser ? other : fake;
        // Frame 2 stands for a sub-frame. The page fails only for a negative code other than -3,
        // in the main frame of the view's own browser.
        cefBrowserLoadError(*view, browser, c.mainFrame ? browser->GetMainFrame() : browser->GetFrame(2), c.code,
                            "failed", page);
        Pump();
        EXPECT_EQ(view->Offlined(), c.fails) << c.code << " main=" << c.mainFrame;
        delete window;
        window = nullptr;
    }
}

TEST_F(PageFailures, DocumentEngineErrorPages) {
    const struct {
        std::string url;
        bool error;
        std::string after;
    } cases[] = {
        {"res://ieframe.dll/navcancl.htm#http://x/", true, offline},
        {"RES://IEFRAME.DLL/dnserror.htm", true, offline},
        {"res://ieframe.dll/x#file:///a/OffLine.html", false, "res://ieframe.dll/x#file:///a/OffLine.html"},
        {"res://ieframe.dll/ceflib/offline.html", true, offline},
        {"http://example.test/", false, "http://example.test/"},
    };
    for (const auto& c : cases) {
        // A copy, because the call rewrites its argument: an error address is replaced by the
        // offline page's path, and any other is left as it was.
        std::string url = c.url;
        EXPECT_EQ(IsIeErrorPage(url), c.error) << c.url;
        EXPECT_EQ(url, c.after) << c.url;
    }
    std::filesystem::remove(offline);
    std::string url = "res://ieframe.dll/navcancl.htm";
    // Still recognised without an offline page, but the address comes back empty since there is
    // nothing to show instead.
    EXPECT_TRUE(IsIeErrorPage(url));
    EXPECT_EQ(url, "");
}

// A window that records the failure codes posted to it.
class TCodeSink {
public:
    TCodeSink() {
        platform::WindowParams params;
        params.className = "TCodeSink";
        // The handler captures this, so a sink must stay where it was built until its destructor
        // has destroyed the window.
        handle = platform::CreateWindow(params, [this](platform::HWND, platform::UINT m, platform::WPARAM w,
                                                            platform::LPARAM) -> platform::LRESULT {
            if (m == WM_LOAD_FAILED) codes.push_back(static_cast<int>(w));
            return 0;
        });
    }
    ~TCodeSink() { platform::DestroyWindow(handle); }
    platform::HWND handle;
    std::vector<int> codes;
};

TEST_F(PageFailures, PageSourcesThatCountAsFailures) {
    // The host is in mixed case to show that the comparison ignores it.
    const std::string share = "<html><head><base href=\"https://Share.Corvane.net/s/1\"></head><body>";
    const std::string error = "<div class=\"error-404\">gone</div></body></html>";
    const struct {
        // An empty body in a short source gives 2, but "<p>" shows that shortness alone is not
        // enough. Code 3 needs both the share address near the start and the error-404 block: 500
        // spaces between them do no harm, while 500 spaces before the address do.
        std::string source;
        std::vector<int> codes;
    } cases[] = {
        {"<body></body>", {2}},
        {"<html><head></head><BODY></BODY></html>", {2}},
        {"<html><head><title>t</title></head><body></body></html>", {}},  // 51 characters
        {"<p>", {}},
        {share + error, {3}},
        {share + std::string(500, ' ') + error, {3}},
        {"<html>" + std::string(500, ' ') + share + error, {}},
        {share + "<div class=\"other\">x</div></body></html>", {}},
    };
    for (const auto& c : cases) {
        // A new sink for each case, so codes from earlier sources cannot mix in.
        TCodeSink sink;
        CheckPageSource(sink.handle, c.source);
        Pump();
        EXPECT_EQ(sink.codes, c.codes) << c.source.substr(0, 60);
    }
    TCodeSink sink;
    // Without a window there is nowhere to post, so even a blank source yields no code.
    CheckPageSource(0, "<body></body>");
    Pump();
    EXPECT_TRUE(sink.codes.empty());
}

TEST_F(PageFailures, TheSourceCheckAnswersTheViewThatAsked) {
    TMyBrowser* asking = Showing(page);
    TfrmSubBrowser* first = window;
    // Kept separately because opening the second view replaces fake.
    engine::CefRefPtr<TFakeBrowser> firstFake = fake;
    firstFake->Main().source = "<body></body>";
    // The source is held back until DeliverSource, which lets the second view ask while the first
    // answer is outstanding.
    firstFake->Main().holdSource = true;
    // Cleared so that the next OpenView makes a second window beside the first.
    window = nullptr;
    TMyBrowser* other = Showing(page + "?other");
    fake->Main().source = "<html>a page with enough text in it to be no blank page at all</html>";
    // Code 4 makes the view fetch its page source and judge it, instead of failing at once.
    Fail(*asking, 4);
    Fail(*other, 4);
    firstFake->Main().DeliverSource();  // the first source arrives after the other view asked
    Pump();
    // The late blank source gives code 2 to the view that asked for it, which loads the offline
    // page; the other view stays untouched.
    EXPECT_EQ(firstFake->calls, std::vector<std::string>{"load:file://" + offline});
    EXPECT_TRUE(asking->Offlined());
    EXPECT_TRUE(fake->calls.empty());
    EXPECT_FALSE(other->Offlined());
    // TearDown deletes only window, which now holds the second one.
    delete first;
}

}  // namespace
