/*
 * Checks how a browser view turns URL changes, load ends, timers and keys into engine calls, host
 * events and window messages. Many tests run the view on a fake engine browser, whose calls list
 * holds text such as "load:..." and "js:..."; the last ones use the document engine instead.
 * EngineView has to come first in a fake-engine test, because it opens the window and fills in
 * window and fake. Host events reach the fixture through the HostEvent hook and pile up as text in
 * events. Time comes from a manual clock, so limits can be tested to the millisecond.
 */
#include "Hostcore/browser/BrowserHooks.h"
#include "Hostcore/browser/BrowserMessages.h"
#include "Hostcore/browser/JsStringLiteral.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/forms/FormMessages.h"
#include "FakeEngineBrowser.h"
#include "WindowsFixture.h"
#include "engine/iecontrol/IeWebBrowser.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/ui/Keyboard.h"

namespace {

class BrowserViewTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        // Time stands still until a test calls Advance, so 299 ms and 300 ms are exact steps and a
        // slow machine can't blur them.
        clock = std::make_shared<platform::ManualClock>(std::chrono::system_clock::now());
        clock->Advance(100000);
        platform::SetClock(clock);
        BrowserHooks().HostEvent = [this](TMyBrowser&, int type, const std::string& name,
                                          const std::map<std::string, std::string>& values) {
            // The line starts with the type and name, and the values follow in the map's key
            // order. That makes the text independent of the order they were added in: URL comes
            // before httpStatusCode because capitals sort first.
            std::string line = std::to_string(type) + ":" + name;
            for (const auto& [k, v] : values) line += "|" + k + "=" + v;
            events.push_back(line);
        };
    }
    void TearDown() override {
        // The hook captures this fixture, so it is dropped before the base class tears down;
        // nothing reported from then on lands in events.
        BrowserHooks() = TBrowserHooks{};
        WindowsTest::TearDown();
        platform::SetClock(nullptr);
    }

    // A window whose view runs on a fake engine browser.
    TMyBrowser* EngineView(TWebRunMode mode = TWebRunMode::RMAsAppForm) {
        TMyBrowser* view = OpenEngineView(window, fake, 7, "about:blank", mode);
        // Drops whatever opening the view recorded, so a test sees just the calls it causes
        // itself.
        fake->calls.clear();
        return view;
    }
    // Records the messages a control handles.
    static void Watch(ui::TWinControl& c, std::vector<unsigned>& seen, std::vector<unsigned> which) {
        // The new handler wraps the old one: it notes the message first and then passes it on, so
        // the control behaves as before. The vector is held by reference and must outlive the
        // control, or the control must be deleted first.
        auto inner = c.WindowProc;
        c.WindowProc = [inner, &seen, which](ui::TMessage& m) {
            for (unsigned w : which)
                if (m.Msg == w) seen.push_back(m.Msg);
            inner(m);
        };
    }

    std::shared_ptr<platform::ManualClock> clock;
    std::vector<std::string> events;
    TfrmSubBrowser* window = nullptr;
    engine::CefRefPtr<TFakeBrowser> fake;
};

TEST_F(BrowserViewTest, TheSameUrlWithin300msNavigatesOnce) {
    TMyBrowser* view = EngineView();
    // Trace: a loads at 0 ms, is held back at 299 ms and loads again at 300 ms, so the refused
    // request did not restart the interval. Then b loads at 310 and a again at 320, although a was
    // loaded just 20 ms earlier: the comparison is with the last URL, not with a history.
    struct Step {
        int afterMs;
        const char* url;
        bool navigates;
    } steps[] = {{0, "http://h/a", true},   {299, "http://h/a", false}, {1, "http://h/a", true},
                 {10, "http://h/b", true},  {10, "http://h/a", true},   {0, "", true}};
    for (const Step& s : steps) {
        clock->Advance(s.afterMs);
        fake->calls.clear();
        view->Seturl(s.url);
        Pump();
        EXPECT_EQ(!fake->calls.empty(), s.navigates) << s.url << " after " << s.afterMs;
    }
    // The list was cleared at the start of the last step, so it holds the calls of the empty URL
    // alone.
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"load:about:blank"})) << "an empty URL shows about:blank";
}

TEST_F(BrowserViewTest, TheOfflineMarkerSplitsTheUrl) {
    TMyBrowser* view = EngineView();
    // The marker appears twice on purpose. The split is at the first one, so the second stays in
    // the offline part as plain text.
    view->Seturl("http://h/page.html#Cv_OffLinePage=/srv/off.html#Cv_OffLinePage=x");
    Pump();
    EXPECT_EQ(view->url(), "http://h/page.html");
    EXPECT_EQ(view->OfflineUrl(), "/srv/off.html#Cv_OffLinePage=x");
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"load:http://h/page.html"}));
    // The flag is set by hand here so that the next Seturl has something to clear.
    view->SetOfflined(true);
    view->Seturl("http://h/other.html");
    EXPECT_FALSE(view->Offlined()) << "every url change clears the offline state";
}

TEST_F(BrowserViewTest, LoadUrlMessageBranches) {
    TMyBrowser* view = EngineView();
    view->Seturl("http://h/p.html");
    Pump();
    // A wParam of 1 loads through the engine, while 200 and 201 navigate by script inside the
    // page. The clock has not moved since Seturl, so the message is not held back by the 300 ms
    // rule for a repeated URL.
    struct Case {
        ui::WPARAM w;
        const char* call;
    } cases[] = {{1, "load:http://h/p.html"}, {200, "js:window.location.href=\"http://h/p.html\";"},
                 {201, "js:window.location.href=\"http://h/p.html\";"}};
    for (const Case& c : cases) {
        fake->calls.clear();
        // SendMessage returns after the view has handled the message, so no Pump is needed before
        // the check.
        platform::SendMessage(view->Handle(), WM_LOAD_URL, c.w, 0);
        EXPECT_EQ(fake->calls, (std::vector<std::string>{c.call})) << c.w;
    }
}

TEST_F(BrowserViewTest, ReloadLoadsFilesDirectlyAndEscapesOtherUrls) {
    // Plain paths and file URLs go to the engine unchanged. The http URL is put into a script, so
    // its quote, backslash, newline and carriage return must be escaped or they would end or break
    // the string literal.
    struct Case {
        const char* url;
        const char* call;
    } cases[] = {
        {"/srv/app/index.html", "load:/srv/app/index.html"},
        {"file:///srv/app/index.html", "load:file:///srv/app/index.html"},
        {"http://h/a\"b\\c\nd\re", "js:window.location.href=\"http://h/a\\\"b\\\\c\\nd\\re\";"},
    };
    TMyBrowser* view = EngineView();
    for (const Case& c : cases) {
        view->Seturl(c.url);
        Pump();
        // Seturl has already loaded the page once; clearing here leaves the reload's call alone in
        // the list.
        fake->calls.clear();
        view->Reload();
        EXPECT_EQ(fake->calls, (std::vector<std::string>{c.call}));
    }
    // A control byte becomes a two-digit hex escape. The three bytes E2 80 A8 are one UTF-8
    // character, U+2028, a line separator that older JavaScript engines don't accept inside a
    // string literal.
    EXPECT_EQ(JsStringLiteral(std::string("a\x01\xE2\x80\xA8z")), "\"a\\x01\\u2028z\"");
}

TEST_F(BrowserViewTest, LoadEndOfTheMainFrameSubFramesAndAnEmptyPage) {
    TMyBrowser* view = EngineView();
    std::vector<unsigned> toWindow, toView;
    Watch(*window, toWindow, {WM_PAGE_LOADED});
    Watch(*view, toView, {WM_PAGE_LOADED});
    auto main = fake->GetMainFrame();
    // The second frame stands for a sub frame; its URL shows up in the expected events as
    // sub.html.
    auto sub = fake->GetFrame(2);

    view->cefBrowserLoadEnd(fake, main, 200);  // the main frame still shows about:blank
    Pump();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(toWindow.empty());

    fake->Main().SetUrl("http://h/index.html");
    view->cefBrowserLoadEnd(fake, main, 200);
    view->cefBrowserLoadEnd(fake, sub, 404);
    Pump();
    EXPECT_EQ(events, (std::vector<std::string>{"3:OnDocumentComplete|URL=http://h/index.html|httpStatusCode=200",
                                                "3:OnDocumentComplete|URL=http://h/sub.html|httpStatusCode=404"}));
    // Each of the two reported load ends, main frame and sub frame, brings one WM_PAGE_LOADED to
    // the window and one to the view. The about:blank load end added none.
    EXPECT_EQ(toWindow.size(), 2u);
    EXPECT_EQ(toView.size(), 2u);

    // Another browser's load end is no main frame of this view: no page scripts, but still reported.
    auto other = engine::CefRefPtr<TFakeBrowser>(new TFakeBrowser(8));
    other->Main().SetUrl("http://h/x");
    events.clear();
    view->cefBrowserLoadEnd(other, other->GetMainFrame(), 200);
    EXPECT_EQ(events.size(), 1u);
    delete window;  // before what it reports into goes
}

TEST_F(BrowserViewTest, NoHostEventWithoutAnEventTarget) {
    // This run mode has no event target, as RootWindowTruthTables shows, so the same load end that
    // is reported elsewhere stays silent.
    TMyBrowser* view = EngineView(TWebRunMode::RMMutiProcInc);
    fake->Main().SetUrl("http://h/index.html");
    view->cefBrowserLoadEnd(fake, fake->GetMainFrame(), 200);
    EXPECT_TRUE(events.empty());
}

TEST_F(BrowserViewTest, APreloadedPageHearsOnLoadEndOnceAfter2500msQuiet) {
    TMyBrowser* view = EngineView();
    fake->Main().SetUrl("http://h/index.html");
    view->SetbCanPreLoad(true);
    view->cefBrowserLoadEnd(fake, fake->GetMainFrame(), 200);
    // The load end uses up the preload flag and starts Timer3, which then waits for the quiet
    // period.
    EXPECT_FALSE(view->bCanPreLoad());
    EXPECT_TRUE(view->Timer3->Enabled());
    const std::string onLoadEnd = "js:if (typeof(OnLoadEnd) == 'function'){OnLoadEnd();}";
    // Calls the timer handler directly after moving the clock, so no real time passes. The count
    // is cumulative because calls is not cleared: a later 1 means that no second OnLoadEnd was
    // sent.
    auto ticks = [&](int ms) {
        clock->Advance(ms);
        view->Timer3Timer();
        Pump();
        return std::count(fake->calls.begin(), fake->calls.end(), onLoadEnd);
    };
    EXPECT_EQ(ticks(1000), 0);
    EXPECT_TRUE(view->PreLoadAllowed()) << "a request within the quiet period moves it on";
    // PreLoadAllowed was asked at 1000 ms, so the 2500 ms start again there: 2499 ms later is too
    // early, and one more millisecond sends the script.
    EXPECT_EQ(ticks(2499), 0);
    EXPECT_EQ(ticks(1), 1);
    EXPECT_FALSE(view->Timer3->Enabled());
    EXPECT_EQ(ticks(5000), 1);
    EXPECT_FALSE(view->PreLoadAllowed());
}

TEST_F(BrowserViewTest, PageScriptsInListOrderMainScriptOnlyWhenAsked) {
    TMyBrowser* view = EngineView();
    // Adds a resource to the view as if the page had loaded it; finished and trusted decide
    // whether its text may be used.
    auto record = [&](const std::string& name, const std::string& body, bool finished, bool trusted = true) {
        auto r = std::make_shared<TPageScriptRecord>();
        r->sUrl = "http://h/" + name;
        r->sFileName = name;
        r->Append(body);
        r->bFinished = finished;
        r->bTrustedOrigin = trusted;
        view->AddResData(r);
    };
    record("a.pas", "A", true);
    record("MainScript.PAS", "M", true);
    record("b.pas", "B", true);
    record("late.pas", "L", false);
    record("empty.pas", "", true);
    record("foreign.pas", "F", true, false);
    // Scripts come out in the order they were added, each followed by CR LF. The main script is
    // recognised whatever its letter case, and keeps its place between A and B when it is asked
    // for.
    EXPECT_EQ(view->GetIncludeScript(false), "A\r\nB\r\n");
    EXPECT_EQ(view->GetIncludeScript(true), "A\r\nM\r\nB\r\n");
    // Unfinished, empty and untrusted records are left out of the text and logged with their URL.
    for (const char* name : {"late.pas", "empty.pas", "foreign.pas"})
        EXPECT_TRUE(Log().find(std::string("GetIncludeScript无法加载：http://h/") + name) != std::string::npos) << name;
    view->ClearResources();
    EXPECT_EQ(view->ResDataCount(), 0u);
}

TEST_F(BrowserViewTest, TheMainScriptRunsAtLoadEnd) {
    TMyBrowser* view = EngineView();
    auto r = std::make_shared<TPageScriptRecord>();
    r->sUrl = "http://h/mainscript.pas";
    r->sFileName = "mainscript.pas";
    r->Append("begin ExcuteJavaScript('ran()'); end.");
    r->bFinished = true;
    r->bTrustedOrigin = true;
    view->AddResData(r);
    fake->Main().SetUrl("http://h/index.html");
    view->cefBrowserLoadEnd(fake, fake->GetMainFrame(), 200);
    // Searches the list instead of comparing all of it, since a load end may cause other calls
    // besides the script's.
    EXPECT_NE(std::find(fake->calls.begin(), fake->calls.end(), "js:ran()"), fake->calls.end());
    EXPECT_NE(Log().find("程序运行OK："), std::string::npos);
    EXPECT_NE(Log().find("脚本耗时："), std::string::npos);
}

TEST_F(BrowserViewTest, RootWindowTruthTables) {
    // The first and last rows differ in subProc alone: running in a sub-process gives RMBrowser an
    // event target.
    struct Case {
        TWebRunMode mode;
        bool subProc;
        bool hostControlled, eventTarget;
    } cases[] = {
        {TWebRunMode::RMBrowser, false, false, false},     {TWebRunMode::RMMutiProcInc, false, false, false},
        {TWebRunMode::RMSingleProcInc, false, true, true}, {TWebRunMode::RMAsAppForm, false, false, true},
        {TWebRunMode::RMAsPopBubble, false, false, false}, {TWebRunMode::RMBrowser, true, false, true},
    };
    for (const Case& c : cases) {
        GetPortico().ControlParams.bInSubProc = c.subProc;
        TfrmSubBrowser* w = Open(ShownSet(c.mode));
        TMyBrowser* view = w->getCurrentCef();
        EXPECT_EQ(view->GetRootForm(), w);
        EXPECT_EQ(view->IsHostControlled(), c.hostControlled) << static_cast<int>(c.mode) << c.subProc;
        EXPECT_EQ(view->HasEventTarget(), c.eventTarget) << static_cast<int>(c.mode) << c.subProc;
        EXPECT_EQ(view->GetRootHandle(), w->Handle());
        delete w;
    }
    GetPortico().ControlParams.bInSubProc = false;
    // A view without a window has no root form, so it falls back to its own handle, counts as host
    // controlled and has no event target. OpenFormSet still has to return one lasting object,
    // hence the comparison of addresses.
    TMyBrowser loose(nullptr, false);
    EXPECT_EQ(loose.GetRootForm(), nullptr);
    EXPECT_TRUE(loose.IsHostControlled());
    EXPECT_FALSE(loose.HasEventTarget());
    EXPECT_EQ(loose.GetRootHandle(), loose.Handle());
    EXPECT_EQ(&loose.OpenFormSet(), &loose.OpenFormSet());
}

TEST_F(BrowserViewTest, TheIeControlsMargin) {
    // The control is shifted up and left by the border and made larger by twice as much, so it
    // sticks out of the panel on each side: a border of 2 gives -2, -2 and a width of pw + 4. A
    // value of 7 gives no shift.
    struct Case {
        std::uint8_t border;
        int shift;
    } cases[] = {{0, 0}, {2, 2}, {5, 5}, {7, 0}};
    for (const Case& c : cases) {
        TOpenNewFormSet s = ShownSet();
        s.bHideWebBoarder = c.border;
        TfrmSubBrowser* w = Open(s);
        TMyBrowser* view = w->getCurrentCef();
        view->createCefBrowser();
        iecontrol::TIeWebBrowser* ie = view->ieWebBrowser();
        ASSERT_NE(ie, nullptr);
        const int pw = view->pnlArea->Width(), ph = view->pnlArea->Height();
        EXPECT_EQ(ie->BoundsRect(), ui::TRect::Bounds(-c.shift, -c.shift, pw + 2 * c.shift, ph + 2 * c.shift))
            << int(c.border);
        delete w;
    }
}

TEST_F(BrowserViewTest, TheIeViewReportsDocumentCompleteOnce) {
    Put(dir / "page.html", "<html><head><title>ie-page</title></head><body><script>var x = 1;</script></body></html>");
    TfrmSubBrowser* w = Open(ShownSet());
    TMyBrowser* view = w->getCurrentCef();
    w->SetUrl("file://" + dir.path() + "/page.html");
    ASSERT_TRUE(windows_test::PumpUntil([&] { return !events.empty(); }, 5000));
    // Keeps pumping after the first event, so that a second report would have time to show up. The
    // event has no httpStatusCode, unlike those from the engine browser.
    Pump(200);
    EXPECT_EQ(events, (std::vector<std::string>{"3:OnDocumentComplete|URL=file://" + dir.path() + "/page.html"}));
    // Script from the host runs in the page.
    view->ExcuteScript("document.title = 'changed';");
    EXPECT_EQ(view->ieWebBrowser()->Document()->title(), "changed");
    // A reload reports once more.
    events.clear();
    view->Reload();
    ASSERT_TRUE(windows_test::PumpUntil([&] { return !events.empty(); }, 5000));
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(BrowserViewTest, CtrlShiftF10AsksForTheDeveloperTools) {
    TfrmSubBrowser* w = Open(ShownSet());
    // Both shift keys and F10 are needed; a missing Shift or another function key leaves the key
    // untaken and shows no box.
    struct Case {
        ui::TShiftState shift;
        ui::WORD key;
        bool taken;
    } cases[] = {{ui::ssCtrl | ui::ssShift, ui::VK_F10, true}, {ui::ssCtrl, ui::VK_F10, false},
                 {ui::ssCtrl | ui::ssShift, ui::VK_F1, false}};
    for (const Case& c : cases) {
        boxes.clear();
        ui::TKeyInput in;
        in.Key = c.key;
        in.Shift = c.shift;
        in.ForeignFocus = true;  // the page has the keyboard
        EXPECT_EQ(ui::DeliverKey(*w, in), c.taken);
        // The document engine has no developer tools.
        EXPECT_EQ(boxes, c.taken ? std::vector<std::string>{"|无法打开调试"} : std::vector<std::string>{});
    }
    EXPECT_EQ(w->getCurrentCef()->DebugForm(), nullptr) << "no developer-tools window for the document engine";
}

}  // namespace
