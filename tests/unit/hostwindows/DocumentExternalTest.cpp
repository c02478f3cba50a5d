// A view on the document engine: its page's objects (window.external, Form, Portico) reach the
// host and the built-in page functions as on the WebKit view; pages are fetched from an HTTP
// server on 127.0.0.1.
#include "Hostcore/browser/BrowserMessages.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/browser/RegisteredFunctions.h"
#include "Hostcore/contexts/AppContext.h"
#include "WindowsFixture.h"
#include "engine/iecontrol/IeWebBrowser.h"
#include "platform/MainThread.h"
#include "platform/Messages.h"
#include "shared/json/Json.h"
#include "unit/http/support/ScriptedHttpServer.h"

namespace {

struct TSeenCall {
    int type;
    std::string funName;
    std::string json;
    int callNo;
};

// The host: answers a synchronous call at once, an asynchronous one with a call number later
// through WM_CALL_JS_FUNCTION, as the host program does.
struct TTestHost {
    std::vector<TSeenCall> calls;
    TMyBrowser* view = nullptr;
    static void OnEvent(void* self, void*, void*, std::int32_t type, const char*, IAppContext* context) {
        auto* host = static_cast<TTestHost*>(self);
        if (type != 9 && type != 10) return;  // the view's own events
        TIntfPtr<IJsCallerInf> caller = TIntfPtr<IJsCallerInf>::Adopt(context->JsCaller());
        TIntfPtr<IControlParamsInf> params = TIntfPtr<IControlParamsInf>::Adopt(context->ControlParams());
        const std::string funName = params->GetParamValue("FunName");
        host->calls.push_back({type, funName, caller->JsonParams(), caller->CallerNO()});
        if (type == 10) caller->SetRetData(("answer of " + funName).c_str());
        const int callNo = caller->CallerNO();
        if (type != 9 || callNo == 0) return;
        const ui::HWND target = host->view->Handle();
        platform::QueueOnMainThread([target, callNo] {
            const std::string result = R"({"paramTypes":[4,0],"paramValues":["later",42]})";
            platform::SendMessage(target, WM_CALL_JS_FUNCTION, static_cast<platform::WPARAM>(callNo),
                                  reinterpret_cast<platform::LPARAM>(result.c_str()));
        });
    }
};

// Each result of the page's calls goes into the title: "|" and the text.
const char kPut[] = "function put(s) { document.title = document.title + '|' + s; }\n";

class DocumentExternalTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        server = std::make_unique<httptest::TScriptedHttpServer>([this](const httptest::TRequest&) {
            httptest::TResponse r = httptest::TResponse::Text(200, "OK", page);
            r.headers.push_back({"Content-Type", "text/html; charset=utf-8"});
            return r;
        });
        // The index page's origin is a trusted one.
        GetPortico().ControlParams.surl = server->Url("/index.html");
    }
    void TearDown() override {
        delete window;
        WindowsTest::TearDown();
        server.reset();
    }
    // Loads `url` (serving `script` in a page titled "t") in a new window on the document engine;
    // the title once the page has put `last`.
    std::string Load(const std::string& url, const std::string& script, const std::string& last) {
        page = std::string("<html><head><title>t</title></head><body><script>") + kPut + script + "</script></body></html>";
        window = Open(ShownSet());
        view = window->getCurrentCef();
        host.view = view;
        view->OnWebEventEx = TProcWebBrowserEventEx{&TTestHost::OnEvent, &host};
        window->SetUrl(url);
        auto title = [this] {
            iecontrol::TIeWebBrowser* ie = view->ieWebBrowser();
            return ie && ie->Document() ? ie->Document()->title() : std::string();
        };
        windows_test::PumpUntil([&] { return title().find("|" + last) != std::string::npos; }, 10000);
        Pump(100);
        return title();
    }

    std::unique_ptr<httptest::TScriptedHttpServer> server;
    std::string page;
    TfrmSubBrowser* window = nullptr;
    TMyBrowser* view = nullptr;
    TTestHost host;
};

TEST_F(DocumentExternalTest, HostCallsAreAnsweredAndCalledBack) {
    const std::string title = Load(server->Url("/index.html"), R"(
put('sync=' + window.external.SyncCallFun('test.Echo', 'abc', 5, true, 2.5, {a: 1}, function () {}));
put('async=' + window.external.CallFun('test.Later', 'x', function named(a, b) { put('cb=' + a + ',' + typeof b + ' ' + b); }));
put('end');
)", "cb=");
    // The reply is the call's value; the callback comes after the page's script has ended.
    EXPECT_EQ(title, "t|sync=answer of test.Echo|async=true|end|cb=later,number 42");
    ASSERT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(host.calls[0].type, 10);
    EXPECT_EQ(host.calls[0].funName, "test.Echo");
    EXPECT_EQ(host.calls[0].callNo, 0) << "a synchronous call keeps no function";
    auto json = cvjson::Parse(host.calls[0].json);
    ASSERT_TRUE(json) << host.calls[0].json;
    // Text, integer, Boolean, double; an object and an unkept function as the WebKit view sends them.
    EXPECT_EQ((*json)["paramTypes"].dump(), "[4,0,1,3,4,4]");
    EXPECT_EQ((*json)["paramValues"].dump(), R"(["abc",5,true,2.5,"",""])");
    EXPECT_EQ(host.calls[1].type, 9);
    EXPECT_EQ(host.calls[1].funName, "test.Later");
    EXPECT_NE(host.calls[1].callNo, 0);
    json = cvjson::Parse(host.calls[1].json);
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["paramValues"].dump(), R"(["x","named"])") << "the kept function travels as its name";
}

TEST_F(DocumentExternalTest, BuiltinPageFunctionsAnswerThePage) {
    const std::string title = Load(server->Url("/index.html"), R"(
put('run=' + window.external.RunScript("begin Self.Caption := 'ran'; end."));
window.external.LoadScript(
  'procedure Echo(input, output: TCorvaneParams); begin output.AddV(input.GetV(0)); output.AddV(input.Count); end; begin end.',
  function () {
    window.external.CallScript('Echo', 'q', 7, function (first, count) { put('echo=' + first + ',' + count); });
  });
)", "echo=");
    EXPECT_EQ(title, R"(t|run={"paramTypes":[1,4],"paramValues":[true,""]}|echo=q,3)");
    EXPECT_EQ(window->Caption(), "ran") << "the script ran in the page's window";
    EXPECT_TRUE(host.calls.empty()) << "built-ins are not host calls";
}

TEST_F(DocumentExternalTest, FormAndPorticoReachTheWindowAndRegisteredFunctions) {
    std::string title = Load(server->Url("/index.html"), R"(
put('reg=' + Portico.RegisterFun('page.echo', function (a, b) { put('echo=' + a + ',' + b); }));
Form.Max();
put('state=' + Portico.QueryInfo('WindowState'));
Portico.CallRegFun('page.echo', 'page', 1);
put('end');
)", "echo=");
    // The registered function answers the page's call after the page's script has ended.
    EXPECT_EQ(title, "t|reg=true|state=wsMaximized|end|echo=page,1");
    EXPECT_EQ(window->WindowState(), ui::TWindowState::wsMaximized);
    EXPECT_TRUE(host.calls.empty()) << "built-ins are not host calls";

    // The host calls it again: a registered function stays for every call.
    TIntfPtr<TAppcontext> context(new TAppcontext());
    context->FJsCallerInf->AddParams(4, std::string("host"));
    context->FJsCallerInf->AddParams(0, 2);
    EXPECT_TRUE(CallRegisteredFunction("page.echo", context->FJsCallerInf));
    iecontrol::TIeDocument* document = view->ieWebBrowser()->Document();
    windows_test::PumpUntil([&] { return document->title().find("echo=host,2") != std::string::npos; }, 5000);
    EXPECT_EQ(document->title(), title + "|echo=host,2");
}

TEST_F(DocumentExternalTest, PagesOfOtherOriginsGetNoMembers) {
    struct Case {
        std::string url;
        std::string title;
    } cases[] = {
        {server->Url("/index.html"), "t|in=true,function,object,object|end"},
        // The same server under another name is another origin.
        {"http://localhost:" + std::to_string(server->Port()) + "/index.html",
         "t|in=false,undefined,undefined,undefined|threw|end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        host.calls.clear();
        const std::string title = Load(c.url, R"(
put('in=' + ('SyncCallFun' in window.external) + ',' + typeof window.external.SyncCallFun + ',' + typeof window.Form + ',' +
    typeof window.Portico);
try { if (!('SyncCallFun' in window.external)) window.external.SyncCallFun('test.Echo'); } catch (e) { put('threw'); }
put('end');
)", "end");
        EXPECT_EQ(title, c.title);
        EXPECT_TRUE(host.calls.empty());
        delete window;
        window = nullptr;
    }
}

}  // namespace
