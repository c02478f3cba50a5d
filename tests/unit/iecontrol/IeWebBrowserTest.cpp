#include <gtest/gtest.h>

#include "IeTestSupport.h"
#include "engine/iecontrol/FetchThreads.h"
#include "engine/iecontrol/IeWebBrowser.h"
#include "platform/Error.h"
#include "platform/ui/Form.h"

using namespace iecontrol;
using ie_test::IeControlTest;
using ie_test::PumpFor;
using ie_test::PumpUntil;
using ie_test::TSitePage;

namespace {
using Events = std::vector<std::string>;
}

TEST_F(IeControlTest, FileDocumentLoadsWithItsTitleAndEventsInOrder) {
    std::string url = WritePage("pages/index.html", "<html><head><title>Start page</title></head><body>x</body></html>");
    TIeWebBrowser browser(nullptr);
    Record(browser);
    EXPECT_EQ(browser.Document(), nullptr);
    ASSERT_TRUE(Load(browser, url));
    EXPECT_EQ(events, (Events{"before:" + url, "begin", "complete", "nav:" + url, "title:Start page", "doc:" + url}));
    ASSERT_NE(browser.Document(), nullptr);
    EXPECT_EQ(browser.Document()->URL(), url);
    EXPECT_EQ(browser.Document()->title(), "Start page");
    EXPECT_EQ(browser.LocationURL(), url);
    EXPECT_FALSE(browser.Busy());
}

TEST_F(IeControlTest, PathsBlankAndUntitledPages) {
    std::string url = WritePage("plain.html", "<p>no title here</p>");
    TIeWebBrowser browser(nullptr);
    Record(browser);
    ASSERT_TRUE(Load(browser, url.substr(7)));  // an absolute path is its file URL
    EXPECT_EQ(browser.LocationURL(), url);
    EXPECT_TRUE(Has("title:" + url));  // an untitled page shows its address
    EXPECT_EQ(browser.Document()->title(), "");
    ASSERT_TRUE(Load(browser, ""));
    EXPECT_EQ(browser.LocationURL(), "about:blank");
}

TEST_F(IeControlTest, GbkPageAndItsScriptAreReadAsGbk) {
    // "税务" and "申报" in GBK; the script file carries no charset of its own.
    WritePage("gbk/app.js", "document.title += '-\xC9\xEA\xB1\xA8';");
    std::string url = WritePage("gbk/index.html",
                                "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                                "<title>\xCB\xB0\xCE\xF1</title><script src=\"app.js\"></script></head></html>");
    TIeWebBrowser browser(nullptr);
    Record(browser);
    ASSERT_TRUE(Load(browser, url));
    EXPECT_TRUE(Has("title:\xE7\xA8\x8E\xE5\x8A\xA1"));
    EXPECT_EQ(browser.Document()->title(), "\xE7\xA8\x8E\xE5\x8A\xA1-\xE7\x94\xB3\xE6\x8A\xA5");
}

TEST_F(IeControlTest, ResourceHandlerDocumentRunsScriptsInDocumentOrder) {
    site.Put("native://app/main.html",
             "<title>Native page</title>"
             "<script>var order = ['inline1'];</script>"
             "<script src='js/a.js'></script>"
             "<script type='text/template'>order.push('template');</script>"
             "<script src=\"/lib/b.js\"></script>"
             "<script>order.push('inline2'); document.title = order.join(',');</script>");
    site.Put("native://app/js/a.js", TSitePage{200, "application/javascript", "order.push('a');", "", false});
    site.Put("native://app/lib/b.js", TSitePage{200, "application/javascript", "order.push('b' + (1 + 1));", "", false});
    TIeWebBrowser browser(nullptr);
    Record(browser);
    ASSERT_TRUE(Load(browser, "native://app/main.html"));
    EXPECT_EQ(browser.Document()->title(), "inline1,a,b2,inline2");
    EXPECT_EQ(events, (Events{"before:native://app/main.html", "begin", "complete", "nav:native://app/main.html",
                              "title:Native page", "title:inline1,a,b2,inline2", "doc:native://app/main.html"}));
    EXPECT_EQ(site.Requests(),
              (Events{"native://app/main.html", "native://app/js/a.js", "native://app/lib/b.js"}));
}

TEST_F(IeControlTest, RedirectsAndTheControlsOwnRoute) {
    site.Put("native://app/old.html", TSitePage{302, "text/html", "", "/new.html", false});
    site.Put("native://app/new.html", "<title>moved</title>");
    TIeWebBrowser browser(nullptr);
    ASSERT_TRUE(Load(browser, "native://app/old.html"));
    EXPECT_EQ(browser.LocationURL(), "native://app/new.html");
    EXPECT_EQ(browser.Document()->title(), "moved");

    // The control's own route is asked first, also for addresses of other schemes.
    ie_test::TMemorySite routed;
    routed.Put("http://native//app/page.html", "<title>routed</title>");
    browser.SetRequestRoute(routed.Route());
    ASSERT_TRUE(Load(browser, "http://native//app/page.html"));
    EXPECT_EQ(browser.Document()->title(), "routed");
}

TEST_F(IeControlTest, PagesThatCannotLoadShowTheErrorPage) {
    struct Case {
        std::string url;
    } cases[] = {
        {"file://" + folder + "/missing.html"},
        {"native://app/not-there.html"},  // 404 from the handler
        {"http://127.0.0.1:1/refused"},   // nobody listens
        {"gopher://old/"},
    };
    for (const Case& c : cases) {
        TIeWebBrowser browser(nullptr);
        events.clear();
        Record(browser);
        ASSERT_TRUE(Load(browser, c.url)) << c.url;
        std::string shown = "res://ieframe.dll/navcancl.htm#" + c.url;
        EXPECT_EQ(browser.LocationURL(), shown);
        EXPECT_TRUE(Has("doc:" + shown)) << c.url;
        EXPECT_NE(LogText().find("页面加载失败：" + c.url), std::string::npos);
    }
    TIeWebBrowser browser(nullptr);
    ASSERT_TRUE(Load(browser, "http://agent:s3cret@127.0.0.1:1/login"));
    EXPECT_EQ(LogText().find("s3cret"), std::string::npos);
    EXPECT_NE(LogText().find("页面加载失败：http://127.0.0.1:1/login"), std::string::npos);
}

TEST_F(IeControlTest, ExecScriptChangesTheTitleAndReportsErrors) {
    std::string url = WritePage("a.html", "<title>before</title><script>var n = 41;</script>");
    TIeWebBrowser browser(nullptr);
    EXPECT_THROW(browser.execScript("1", "JavaScript"), ECorvane);  // no page yet
    ASSERT_TRUE(Load(browser, url));
    Record(browser);
    browser.execScript("document.title = 'after ' + (n + 1);", "JavaScript");
    EXPECT_EQ(browser.Document()->title(), "after 42");
    EXPECT_EQ(events, (Events{"title:after 42"}));
    browser.Document()->parentWindow()->execScript("document.title = 'by window';", "jscript");
    EXPECT_EQ(browser.Document()->title(), "by window");

    try {
        browser.execScript("no_such_function();", "JavaScript");
        FAIL() << "a failing script must raise";
    } catch (const ECorvane& e) {
        EXPECT_NE(std::string(e.what()).find("no_such_function"), std::string::npos) << e.what();
    }
    EXPECT_THROW(browser.execScript("this is not javascript", "JavaScript"), ECorvane);
    EXPECT_THROW(browser.execScript("document.title = 'vb'", "VBScript"), ECorvane);
    EXPECT_EQ(browser.Document()->title(), "by window");  // the page lives on
    EXPECT_TRUE(boxes.empty());  // execScript's errors go to the caller, not to a box
}

TEST_F(IeControlTest, ScriptErrorsDuringLoadAreLoggedAndShownUnlessSilent) {
    std::string url = WritePage("err.html",
                                "<script>var ran = [];</script><script>throw new Error('broken part');</script>"
                                "<script src='missing.js'></script><script>ran.push('after'); document.title = ran.join();</script>");
    for (bool silent : {false, true}) {
        boxes.clear();
        TIeWebBrowser browser(nullptr);
        browser.SetSilent(silent);
        ASSERT_TRUE(Load(browser, url));
        EXPECT_EQ(browser.Document()->title(), "after");  // later scripts still run
        EXPECT_EQ(boxes.size(), silent ? 0u : 1u);
        if (!silent) {
            EXPECT_NE(boxes[0].text.find("broken part"), std::string::npos);
        }
    }
    std::string log = LogText();
    EXPECT_NE(log.find("页面脚本错误：Error: broken part"), std::string::npos) << log;
    EXPECT_NE(log.find("脚本加载失败：file://" + folder + "/missing.js"), std::string::npos) << log;
}

TEST_F(IeControlTest, PageThatClosesItselfLeavesNoDocument) {
    std::string url = WritePage("close.html",
                                "<title>closing</title><script>"
                                "setInterval(function () { console.log('still ticking'); }, 5);"
                                "window.close(); document.title = 'closed after this script';</script>");
    TIeWebBrowser browser(nullptr);
    Record(browser);
    browser.Navigate(url);
    ASSERT_TRUE(PumpUntil([&] { return Has("doc:" + url); }));
    ASSERT_TRUE(PumpUntil([&] { return browser.Document() == nullptr; }));
    EXPECT_EQ(browser.LocationURL(), "");
    EXPECT_THROW(browser.execScript("1", "JavaScript"), ECorvane);
    PumpFor(40);
    EXPECT_EQ(LogText().find("still ticking"), std::string::npos);  // its timers died with it
    EXPECT_NE(LogText().find("页面已关闭窗口：" + url), std::string::npos);

    browser.Refresh();  // nothing to refresh
    EXPECT_FALSE(browser.Busy());
    ASSERT_TRUE(Load(browser, url));  // the control can load again
    ASSERT_TRUE(PumpUntil([&] { return browser.Document() == nullptr; }));
}

TEST_F(IeControlTest, CancelledNavigationKeepsThePageShown) {
    std::string first = WritePage("first.html", "<title>first</title>");
    std::string second = WritePage("second.html", "<title>second</title><script>console.log('second ran')</script>");
    TIeWebBrowser browser(nullptr);
    ASSERT_TRUE(Load(browser, first));
    Record(browser);
    browser.OnBeforeNavigate2 = [this](TIeWebBrowser*, const std::string& url, bool& cancel) {
        events.push_back("before:" + url);
        cancel = url.find("second") != std::string::npos;
    };
    browser.Navigate(second);
    PumpFor(50);
    EXPECT_EQ(events, (Events{"before:" + second}));
    EXPECT_FALSE(browser.Busy());
    EXPECT_EQ(browser.LocationURL(), first);
    EXPECT_EQ(browser.Document()->title(), "first");
    EXPECT_EQ(LogText().find("second ran"), std::string::npos);
}

TEST_F(IeControlTest, LocationHrefNavigates) {
    std::string target = WritePage("dir/target.html", "<title>target</title>");
    std::string start = WritePage("dir/start.html",
                                  "<title>start</title><script>var seen = location.href;"
                                  "setTimeout(function () { location.href = 'target.html?from=' + "
                                  "encodeURIComponent(seen.substring(seen.lastIndexOf('/') + 1)); }, 1);</script>");
    TIeWebBrowser browser(nullptr);
    Record(browser);
    browser.Navigate(start);
    std::string expected = target + "?from=start.html";
    ASSERT_TRUE(PumpUntil([&] { return Has("doc:" + expected); }));
    EXPECT_TRUE(Has("before:" + expected));  // a page's navigation is offered to the host too
    EXPECT_EQ(browser.Document()->title(), "target");

    // The host may refuse it; the page stays.
    browser.OnBeforeNavigate2 = [](TIeWebBrowser*, const std::string&, bool& cancel) { cancel = true; };
    browser.execScript("location.href = 'start.html';", "JavaScript");
    PumpFor(30);
    EXPECT_EQ(browser.LocationURL(), expected);
}

TEST_F(IeControlTest, NewWindowRequestHandsOverTheNewControl) {
    std::string child = WritePage("child.html", "<title>child</title>");
    std::string opener = WritePage("opener.html", "<title>opener</title>");
    TIeWebBrowser browser(nullptr);
    ASSERT_TRUE(Load(browser, opener));

    std::unique_ptr<TIeWebBrowser> popup;
    int requests = 0;
    browser.OnNewWindow2 = [&](TIeWebBrowser*, IWebBrowserAutomation*& ppDisp, bool& cancel) {
        ++requests;
        popup = std::make_unique<TIeWebBrowser>(nullptr);
        Record(*popup, "popup.");
        ppDisp = popup->Application();
    };
    browser.execScript("var w = window.open('child.html', 'side'); document.title = String(w);", "JavaScript");
    EXPECT_EQ(requests, 1);
    ASSERT_TRUE(popup);
    ASSERT_TRUE(PumpUntil([&] { return Has("popup.doc:" + child); }));
    EXPECT_EQ(popup->Document()->title(), "child");
    EXPECT_EQ(browser.Document()->title(), "null");
    EXPECT_EQ(browser.LocationURL(), opener);  // the opener stays where it was

    // Cancelled: nothing opens.
    popup.reset();
    browser.OnNewWindow2 = [&](TIeWebBrowser*, IWebBrowserAutomation*&, bool& cancel) {
        ++requests;
        cancel = true;
    };
    browser.execScript("window.open('child.html');", "JavaScript");
    EXPECT_EQ(requests, 2);
    EXPECT_FALSE(popup);

    // The host hands back the control itself: the page opens in place.
    browser.OnNewWindow2 = [&](TIeWebBrowser* sender, IWebBrowserAutomation*& ppDisp, bool&) { ppDisp = sender; };
    browser.execScript("window.open('child.html');", "JavaScript");
    ASSERT_TRUE(PumpUntil([&] { return browser.LocationURL() == child; }));
}

TEST_F(IeControlTest, TimersAlertConsoleAndStatus) {
    // The delays lie far apart, so that a busy machine pausing between two of the statements
    // leaves the order in which they come due as it is.
    std::string url = WritePage("timers.html",
                                "<script>"
                                "var log = [];"
                                "setTimeout(function (a, b) { log.push('late' + a + b); }, 300, 1, 2);"
                                "setTimeout(function () { log.push('early'); }, 1);"
                                "var dropped = setTimeout(function () { log.push('dropped'); }, 5);"
                                "clearTimeout(dropped);"
                                "var ticks = 0, iv = setInterval(function () { if (++ticks === 3) clearInterval(iv); }, 2);"
                                "setTimeout(\"log.push('from text')\", 100);"
                                "alert('Hello ' + 42); console.log('page says', 1, true);"
                                "window.status = 'working';"
                                "</script>");
    TIeWebBrowser browser(nullptr);
    Record(browser);
    ASSERT_TRUE(Load(browser, url));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Hello 42");
    EXPECT_TRUE(Has("status:working"));
    EXPECT_EQ(browser.StatusText(), "working");
    EXPECT_NE(LogText().find("console.log: page says 1 true"), std::string::npos);
    auto seen = [&] {
        browser.execScript("document.title = log.join() + '/' + ticks;", "JavaScript");
        return browser.Document()->title();
    };
    // Waits for the last timer (and the interval's third tick) rather than for a fixed time.
    PumpUntil([&] { return seen() == "early,from text,late12/3"; }, 5000);
    EXPECT_EQ(seen(), "early,from text,late12/3");
}

namespace {

// window.external as a host would fill it: a synchronous answer and a kept reply callback; and
// one more object, "Host", for pages of one address.
class TTestBinding : public IExternalBinding {
public:
    std::vector<std::string> Objects(const std::string& pageUrl) override {
        if (pageUrl.find("/host.html") == std::string::npos) return {};
        return {"external", "Host"};
    }
    bool HasMember(const std::string& object, const std::string& name) override {
        if (object == "Host") return name == "Where";
        return name == "SyncCallFun" || name == "CallFun";
    }
    TScriptValue Call(const std::string& object, const std::string& name, const std::vector<TScriptValue>& args) override {
        if (object == "Host") return TScriptValue::Str(object + "." + name);
        calls.push_back(args);
        if (name == "CallFun") {
            for (const auto& a : args)
                if (a.kind == TScriptValue::Kind::Function) callback = a.function;
            return TScriptValue::Bool(true);
        }
        if (!args.empty() && args[0].kind == TScriptValue::Kind::String && args[0].text == "fail")
            throw ECorvane("宿主拒绝");
        return TScriptValue::Json("{\"sum\":" + std::to_string(args.size()) + "}");
    }
    std::vector<std::vector<TScriptValue>> calls;
    std::shared_ptr<TScriptFunction> callback;
};

}  // namespace

TEST_F(IeControlTest, WindowExternalGoesThroughTheBinding) {
    std::string url = WritePage("ext.html", "<title>ext</title>");
    std::string other = WritePage("other.html", "<title>other</title>");
    auto binding = std::make_shared<TTestBinding>();
    TIeWebBrowser browser(nullptr);
    ASSERT_TRUE(Load(browser, url));
    browser.execScript("document.title = typeof window.external.SyncCallFun;", "JavaScript");
    EXPECT_EQ(browser.Document()->title(), "undefined");  // nothing bound yet

    browser.SetExternal(binding);
    browser.execScript(
        "var r = window.external.SyncCallFun('text', 7.5, false, null, {a: [1, 2]});"
        "document.title = r.sum + ':' + ('CallFun' in window.external) + ':' + typeof window.external.Other;",
        "JavaScript");
    EXPECT_EQ(browser.Document()->title(), "5:true:undefined");
    ASSERT_EQ(binding->calls.size(), 1u);
    const auto& args = binding->calls[0];
    EXPECT_EQ(args[0].text, "text");
    EXPECT_EQ(args[1].number, 7.5);
    EXPECT_EQ(args[2].kind, TScriptValue::Kind::Boolean);
    EXPECT_EQ(args[3].kind, TScriptValue::Kind::Null);
    EXPECT_EQ(args[4].kind, TScriptValue::Kind::Object);
    EXPECT_EQ(args[4].text, "{\"a\":[1,2]}");

    browser.execScript("try { window.external.SyncCallFun('fail'); } catch (e) { document.title = 'caught ' + e.message; }",
                       "JavaScript");
    EXPECT_EQ(browser.Document()->title(), "caught 宿主拒绝");

    // A reply callback runs later, with its arguments, until the page goes away.
    browser.execScript("window.external.CallFun('sys.Enc', function (reply, extra) { document.title = reply + extra.k; });",
                       "JavaScript");
    ASSERT_TRUE(binding->callback);
    TScriptValue result;
    EXPECT_TRUE(binding->callback->Call({TScriptValue::Str("answer-"), TScriptValue::Json("{\"k\":9}")}, &result));
    EXPECT_EQ(browser.Document()->title(), "answer-9");
    EXPECT_TRUE(binding->callback->Alive());
    ASSERT_TRUE(Load(browser, other));
    EXPECT_FALSE(binding->callback->Alive());
    EXPECT_FALSE(binding->callback->Call({TScriptValue::Str("late")}));
    EXPECT_EQ(browser.Document()->title(), "other");
    browser.execScript("document.title = typeof window.Host;", "JavaScript");
    EXPECT_EQ(browser.Document()->title(), "undefined") << "a page the binding names no object for";

    // An object the binding names for the page, its calls told apart from window.external's.
    ASSERT_TRUE(Load(browser, WritePage("host.html", "<title>host</title>")));
    browser.execScript(
        "document.title = Host.Where() + ':' + typeof Host.CallFun + ':' + typeof external.Where + ':' + typeof external.CallFun;",
        "JavaScript");
    EXPECT_EQ(browser.Document()->title(), "Host.Where:undefined:undefined:function");
}

TEST_F(IeControlTest, StopDropsTheLoadInProgress) {
    std::string first = WritePage("first.html", "<title>first</title>");
    site.Put("native://app/slow.html", TSitePage{200, "text/html", "", "", true});
    TIeWebBrowser browser(nullptr);
    ASSERT_TRUE(Load(browser, first));
    Record(browser);
    browser.Navigate("native://app/slow.html");
    EXPECT_TRUE(browser.Busy());
    PumpFor(20);
    browser.Stop();
    EXPECT_FALSE(browser.Busy());
    ASSERT_TRUE(PumpUntil([&] { return site.Cancels() == 1; }));  // the handler is told
    PumpFor(30);
    EXPECT_EQ(events, (Events{"before:native://app/slow.html", "begin", "complete"}));
    EXPECT_EQ(browser.LocationURL(), first);

    // A newer navigation drops the older one as well.
    events.clear();
    browser.Navigate("native://app/slow.html");
    ASSERT_TRUE(PumpUntil([&] { return site.Requests().size() == 2; }));  // it reached the handler
    ASSERT_TRUE(Load(browser, first));
    EXPECT_FALSE(Has("doc:native://app/slow.html"));
    ASSERT_TRUE(PumpUntil([&] { return site.Cancels() == 2; }));
}

// A fetch cannot be interrupted: a control that goes leaves it running, and the process can
// still wait for it to end (a program that ends during a fetch crashes in its exit handlers).
TEST_F(IeControlTest, AFetchLeftByAControlThatWentCanBeWaitedFor) {
    site.Put("native://app/slow.html", TSitePage{200, "text/html", "", "", true});
    {
        TIeWebBrowser browser(nullptr);
        browser.Navigate("native://app/slow.html");
        ASSERT_TRUE(PumpUntil([&] { return site.Requests().size() == 1; }));  // it reached the handler
        EXPECT_FALSE(WaitForFetchThreads(0)) << "the handler holds the fetch until it is cancelled";
    }
    EXPECT_TRUE(WaitForFetchThreads(30000));
    EXPECT_EQ(site.Cancels(), 1);
}

TEST_F(IeControlTest, RefreshLoadsThePageAgain) {
    std::string url = WritePage("count.html", "<script>console.log('loaded once more');</script>");
    TIeWebBrowser browser(nullptr);
    ASSERT_TRUE(Load(browser, url));
    Record(browser);
    bool done = false;
    browser.OnDocumentComplete = [&](TIeWebBrowser*, const std::string&) { done = true; };
    browser.Refresh();
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    EXPECT_FALSE(Has("before:" + url));
    std::string log = LogText();
    size_t first = log.find("loaded once more");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find("loaded once more", first + 1), std::string::npos);
}

TEST_F(IeControlTest, ControlGoesAwayWhileBusy) {
    site.Put("native://app/slow.html", TSitePage{200, "text/html", "", "", true});
    std::string url = WritePage("timer.html", "<script>setInterval(function () { console.log('orphan tick'); }, 1);</script>");
    ui::TForm form(nullptr);
    auto* browser = new TIeWebBrowser(&form);
    browser->SetParent(&form);
    browser->SetAlign(ui::TAlign::alClient);
    ASSERT_TRUE(Load(*browser, url));
    ASSERT_TRUE(PumpUntil([&] { return LogText().find("orphan tick") != std::string::npos; }));
    browser->Navigate("native://app/slow.html");
    ASSERT_TRUE(PumpUntil([&] { return site.Requests().size() == 1; }));
    delete browser;  // mid-load, with live timers
    PumpFor(30);
    std::string log = LogText();
    size_t ticks = 0;
    for (size_t at = log.find("orphan tick"); at != std::string::npos; at = log.find("orphan tick", at + 1)) ++ticks;
    PumpFor(30);
    std::string later = LogText();
    size_t ticksLater = 0;
    for (size_t at = later.find("orphan tick"); at != std::string::npos; at = later.find("orphan tick", at + 1)) ++ticksLater;
    EXPECT_EQ(ticks, ticksLater);
    EXPECT_TRUE(PumpUntil([&] { return site.Cancels() == 1; }));

    // A control destroyed by its page's own event handler.
    auto* second = new TIeWebBrowser(nullptr);
    second->OnNavigateComplete2 = [&](TIeWebBrowser* sender, const std::string&) { delete sender; };
    second->Navigate(url);
    PumpFor(50);
}
