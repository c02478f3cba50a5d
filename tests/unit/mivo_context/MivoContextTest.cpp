// The context object: its manifest, the events of the framework's windows, the action road of
// page calls, the signed "appKey" reply and the login form.
#include <gtest/gtest.h>


#include "Deskshell/HostMessages.h"
#include "Deskshell/ProcessBusinessHost.h"
#include "HostActions.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "unit/action_registry/PageCalls.h"
#include "unit/windows/WindowTestSupport.h"

using windows_test::PumpUntil;

namespace {

// JsCaller() hands out a reference; Adopt takes it over and releases it at the end of the
// statement. The two helpers below treat ControlParams() the same way.
std::string RetData(IAppContext* call) { return TIntfPtr<IJsCallerInf>::Adopt(call->JsCaller())->GetRetData(); }
std::string Param(IAppContext* call, const char* key) {
    return TIntfPtr<IControlParamsInf>::Adopt(call->ControlParams())->GetParamValue(key);
}
void SetParam(IAppContext* call, const char* key, const char* value) {
    TIntfPtr<IControlParamsInf>::Adopt(call->ControlParams())->SetParamValue(key, value);
}

}  // namespace

using MivoContextTest = HostTest;

TEST_F(MivoContextTest, ReadsTheManifestBesideTheProgram) {
    WriteManifest("{\"AppID\": \"demo\",\r\n \"Name\": \"x\"}\r\n");
    TMivoContext context(0, registry);
    // The JSON is written anew without spaces and line breaks, while the lines keep the file's own
    // division. The final line break does not add a third line.
    EXPECT_EQ(context.MainFest(), R"({"AppID":"demo","Name":"x"})");
    EXPECT_EQ(context.MainFestLines().size(), 2u);
    EXPECT_TRUE(platform::IsWindow(context.Handle()));
    EXPECT_FALSE(platform::IsWindowVisible(context.Handle()));
    context.AppID = "demo-app";
    EXPECT_EQ(BusinessHost().AppID(), "demo-app");

    WriteManifest("not json");
    // Text that is not JSON leaves the manifest empty, whereas a missing file, further down,
    // throws.
    EXPECT_EQ(TMivoContext(0, registry).MainFest(), "");

    // The first context is still in scope with its AppID set, yet the business host no longer
    // answers it once a second context has come and gone.
    EXPECT_EQ(BusinessHost().AppID(), "");  // that context object is gone
    std::filesystem::remove(folder / "MainFest.cfg");
    EXPECT_THROW(TMivoContext(0, registry), ECorvane);
}

TEST_F(MivoContextTest, ANewWindowGetsItsSizeAndTheWrapperPageWhenOneIsSet) {
    struct Case {
        const char* popForm;
        bool withSys;
        const char* url;
        const char* hideHeadBar;
    } cases[] = {
        {"", true, "http://page/a?b=1", "0"},
        {"http://wrap/pop.html", true, "http://wrap/pop.html?url=ENC(http://page/a?b=1)", "-1"},
        {"http://wrap/pop.html", false, "http://wrap/pop.html?url=", "-1"},
    };
    for (const Case& c : cases) {
        // A registry for each row, because the rows differ in whether sys.Enc exists.
        TActionRegistry actions;
        actions.InitAllModules(StandInActions(c.withSys));
        TMivoContext context(0, actions);
        context.popFormUrl = c.popForm;
        auto call = PageCall(0);
        SetParam(call.get(), "URL", "http://page/a?b=1");
        SetParam(call.get(), "HideHeadBar", "0");
        context.OnMainFormEvent(nullptr, nullptr, kEventNewWindow, "OnNewWindow2", call.get());
        // Keeps the address the page asked for, even where the window is sent to the wrapper page.
        EXPECT_EQ(context.FcurUrl, "http://page/a?b=1");
        EXPECT_EQ(Param(call.get(), "Width"), "900");
        EXPECT_EQ(Param(call.get(), "Height"), "600");
        // With a wrapper set, the address is the wrapper, "?url=" and the answer of sys.Enc. If
        // that action is absent the wrapper is still used, with nothing after "url=". Without a
        // wrapper the page's own address stays.
        EXPECT_EQ(Param(call.get(), "URL"), c.url);
        // The wrapper hides the head bar, "-1" being the text for true; otherwise the page's "0"
        // is left alone.
        EXPECT_EQ(Param(call.get(), "HideHeadBar"), c.hideHeadBar);
    }
    EXPECT_TRUE(framework.Logged("OnMainFormEvent IN OnNewWindow2"));
    EXPECT_TRUE(framework.Logged("OnMainFormEvent OUT OnNewWindow2"));
}

TEST_F(MivoContextTest, TheFirstDocumentCompleteEndsTheSplashAndShowsTheMainWindowOnce) {
    std::vector<std::pair<platform::WPARAM, platform::LPARAM>> shown;
    platform::HWND main = platform::CreateWindow(
        {"Main", "", 0, 0, false}, [&](platform::HWND, platform::UINT msg, platform::WPARAM w, platform::LPARAM l) -> platform::LRESULT {
            if (msg == WM_SHOW_WEB_FORM) shown.emplace_back(w, l);
            return 0;
        });
    TMivoContext context(0, registry);
    context.MainFormHD = main;
    // Before a splash exists (or after it timed out) nothing happens.
    context.OnMainFormEvent(nullptr, nullptr, kEventDocumentComplete, "OnDocumentComplete", nullptr);
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(context.FbIsInited);

    int closed = 0;
    // Setting this callback is what makes a splash exist for the context; until then the same
    // event did nothing.
    context.CloseSplash = [&] { ++closed; };
    for (int i = 0; i < 2; ++i)
        context.OnMainFormEvent(nullptr, nullptr, kEventDocumentComplete, "OnDocumentComplete", nullptr);
    // The event came twice, but only the first one closes the splash and posts the show message.
    // FbIsInited is set from then on.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(shown, (std::vector<std::pair<platform::WPARAM, platform::LPARAM>>{{1, 1}}));
    EXPECT_TRUE(context.FbIsInited);
    // The window procedure refers to the local vector, so the window is destroyed before that
    // vector goes out of scope.
    platform::DestroyWindow(main);
}

TEST_F(MivoContextTest, AppKeyIsSignedWithTheTimeTheProductKeyAndTheCentreId) {
    LocalTimeZone zone("CST-8");  // local time is UTC+8
    // Fixes the time stamp in the replies: 1767225600 seconds are 1767225600000 ms, and the eight
    // hours of the zone add 28800000, which gives 1767254400000.
    platform::SetClock(std::make_shared<platform::ManualClock>(std::chrono::system_clock::from_time_t(1767225600)));
    framework.SetValue("DyncConfig", "DyncParams", "ProductKey", "0D000000000000000EB7959A17044125F7227249EA08B3DE");
    TMivoContext context(0, registry);
    // The appKey is the SHA-1 of the centre id, the decrypted product key and the time stamp, in
    // that order. The first row is the hash of "id-42", "product-key-9" and "1767254400000". An
    // empty centre id is still signed, and the quote and backslash in the third row are escaped in
    // the JSON.
    struct Case {
        const char* centerId;
        const char* name;
        const char* reply;
    } cases[] = {
        {"id-42", "appKey",
         R"({"timeStamp": "1767254400000", "appKey":"4AA0108AA40FADA7DAE697113819B11531826CC1", "ProductCode":"id-42"})"},
        {"", "appKey",
         R"({"timeStamp": "1767254400000", "appKey":"6C436F5BEC073CE55A5D20F00F43CA519C4D7CDE", "ProductCode":""})"},
        {R"(a"b\c)", "appKey",
         R"({"timeStamp": "1767254400000", "appKey":"97A7C2C4E58A3FA15A512ACF898C9178A82AE6BC", "ProductCode":"a\"b\\c"})"},
        {"id-42", "AppKey", ""},
        {"id-42", "", ""},
    };
    for (const Case& c : cases) {
        TStandInApp::centerId = c.centerId;
        auto call = PageCall(0);
        // Seeded so that the last two rows prove something: a name that is not exactly "appKey"
        // must clear the return data, not leave the old text.
        TIntfPtr<IJsCallerInf>::Adopt(call->JsCaller())->SetRetData("stale");
        context.OnMainFormEvent(nullptr, nullptr, kEventSyncCall, c.name, call.get());
        EXPECT_EQ(RetData(call.get()), c.reply) << c.name;
    }
    // The clock is shared by the whole process, so the fixed one must not stay for later tests.
    platform::SetClock(nullptr);
}

TEST_F(MivoContextTest, PageCallsWithADotRunActionsAndAreAnsweredByNumberOrByReturnData) {
    RecordingView view;
    TMivoContext context(0, registry);
    // The caller number picks the road: 0 puts the answer into the return data, another number
    // sends it to the view under that number. A failing action still answers, with an empty text,
    // but a missing one answers on neither road. Spaces around the parts of the name are ignored.
    // A window-close event runs no action even with a dotted name.
    struct Case {
        std::int32_t type;
        const char* name;
        int callerNo;
        std::vector<std::pair<int, std::string>> replies;  // to the view
        const char* retData;
    } cases[] = {
        {kEventAsyncCall, "sys.Echo", 0, {}, "hi"},
        {kEventSyncCall, "sys.Echo", 4, {{4, "hi"}}, "<none>"},
        {1, " sys . Echo ", 0, {}, "hi"},  // any other event with a dot
        {kEventAsyncCall, "sys.Missing", 5, {}, "<none>"},
        {kEventAsyncCall, "sys.Fail", 6, {{6, ""}}, "<none>"},  // the error is answered, empty
        {kEventSyncCall, "sys.Fail", 0, {}, ""},
        {kEventAsyncCall, "getMsg", 7, {}, "<none>"},
        {kEventWindowClose, "sys.Echo", 8, {}, "<none>"},
    };
    for (const Case& c : cases) {
        // The view is shared by the rows, so an earlier row's replies must not count for this one.
        view.replies.clear();
        auto call = PageCall(c.callerNo, view.handle(), {"hi"});
        // A marker that no action returns: finding it afterwards means that the return data was
        // not touched.
        TIntfPtr<IJsCallerInf>::Adopt(call->JsCaller())->SetRetData("<none>");
        context.OnMainFormEvent(nullptr, nullptr, c.type, c.name, call.get());
        EXPECT_EQ(view.replies, c.replies) << c.name;
        EXPECT_EQ(RetData(call.get()), c.retData) << c.name;
    }
    EXPECT_TRUE(framework.Logged("CallActionFun 异常[sys.Fail]：boom"));

    // The login form's callback: actions only, and a line for a reply by return data.
    auto call = PageCall(0, view.handle(), {"there"});
    context.OnLoginFormEvent(nullptr, nullptr, kEventAsyncCall, "sys.Echo", call.get());
    // Caller number 0 again, so the login form's callback also answers through the return data.
    EXPECT_EQ(RetData(call.get()), "there");
    EXPECT_TRUE(framework.Logged("sys.Echo为同步返回"));
    auto other = PageCall(0);
    context.OnLoginFormEvent(nullptr, nullptr, kEventSyncCall, "appKey", other.get());
    EXPECT_EQ(RetData(other.get()), "");
}

TEST_F(MivoContextTest, OpenLoginShowsTheConfiguredLoginPageModally) {
    TMivoContext context(0, registry);
    auto call = PageCall(0);
    // No login page configured: nothing is shown.
    context.OnMainFormEvent(nullptr, nullptr, kEventAsyncCall, "OpenLogin", call.get());
    // Waiting for this line proves that the request has been handled. Without it the next check
    // would pass merely because nothing had happened yet.
    ASSERT_TRUE(PumpUntil([&] { return framework.Logged("未设置登录页面，不显示登录窗口"); }));
    EXPECT_TRUE(framework.Lines("FormShowModal").empty());

    // The same context picks this up, so the login address is read when the window is asked for
    // and not when the context is created.
    framework.SetValue("DyncConfig", "DyncParams", "LoginUrl", "http://login.example/page.html");
    context.OnMainFormEvent(nullptr, nullptr, kEventAsyncCall, "OpenLogin", call.get());
    // Posted to the context window: shown from the loop, not inside the page call.
    EXPECT_TRUE(framework.Lines("FormShowModal").empty());
    // Only pumping messages lets the posted request reach the context window.
    ASSERT_TRUE(PumpUntil([&] { return !framework.Lines("FormShowModal").empty(); }));
    // Compares the complete list, so a second login window or a changed size or flag would fail
    // here.
    EXPECT_EQ(framework.Lines("FormShowModal"),
              (std::vector<std::string>{"FormShowModal 0 [http://login.example/page.html] Width=500 Height=400 "
                                        "HideActionButton=5 Fixed=-1 event"}));
}
