/*
 * Feeds page calls to a view as messages from a fake engine browser and checks where they come
 * out: at the host's callback, in the shared reply block, as a message back to the page, or at a
 * caller window in another process. The view is opened first, then the reply block if there is
 * one, and only then is the message handed over with the frame it came from. A reply key makes a
 * call synchronous and its answer goes into the block of that name; without one the result travels
 * later under the call number. Registered functions follow the same path back to the page.
 */
#include <atomic>
#include <thread>

#include "Hostcore/ShareMem.h"
#include "Hostcore/SharedCallData.h"
#include "Hostcore/browser/BrowserMessages.h"
#include "Hostcore/browser/AppContextFactory.h"
#include "Hostcore/browser/HostEvents.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/browser/PageCallDispatch.h"
#include "Hostcore/browser/PageCallback.h"
#include "Hostcore/browser/RegisteredFunctions.h"
#include "Hostcore/contexts/AppContext.h"
#include "FakeEngineBrowser.h"
#include "WindowsFixture.h"
#include "engine/CefValues.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/Window.h"
#include "shared/json/Json.h"

namespace {

// Text copies of what the callback saw, so they can be checked after the event's context is gone.
struct TSeenEvent {
    int type;
    std::string name;
    std::string funName;
    std::string json;
    int callNo;
};

// A host callback: records each event and answers with `answer`.
struct TTestHost {
    std::vector<TSeenEvent> events;
    std::string answer;
    static void OnEvent(void* self, void*, void*, std::int32_t type, const char* name, IAppContext* context) {
        auto* host = static_cast<TTestHost*>(self);
        TIntfPtr<IJsCallerInf> caller = TIntfPtr<IJsCallerInf>::Adopt(context->JsCaller());
        TIntfPtr<IControlParamsInf> params = TIntfPtr<IControlParamsInf>::Adopt(context->ControlParams());
        host->events.push_back({type, name, params->GetParamValue("FunName"), caller->JsonParams(), caller->CallerNO()});
        // The answer is set for asynchronous events as well; a test below relies on it not
        // reaching the block in that case.
        caller->SetRetData(host->answer.c_str());
    }
};

class PageCallDispatchTest : public WindowsTest {
protected:
    // A window of its own whose view shows `url` in a fake engine browser.
    TMyBrowser* OpenView(TfrmSubBrowser*& w, engine::CefRefPtr<TFakeBrowser>& b, int id, const std::string& url) {
        return OpenEngineView(w, b, id, url);
    }
    // Must run before fake is used. The main frame shows a local file and the sub frame a foreign
    // page, which gives each test one trusted and one untrusted sender.
    TMyBrowser* EngineView() {
        TMyBrowser* view = OpenView(window, fake, 7, "file:///tmp/index.html");
        fake->Sub().SetUrl("http://foreign.example/frame.html");
        view->OnWebEventEx = TProcWebBrowserEventEx{&TTestHost::OnEvent, &host};
        return view;
    }
    void TearDown() override {
        // The window goes before the fixture's own teardown; deleting a null pointer is harmless
        // in tests that opened none.
        delete window;
        WindowsTest::TearDown();
    }
    // A page call as the render side sends it: page arguments, reply key, call number.
    static engine::CefRefPtr<engine::ICefProcessMessage> Call(const std::string& name, const std::string& fun,
                                                              const std::string& key, int callNo,
                                                              void (*more)(engine::ICefListValue&) = nullptr) {
        // The last two items are the key and the call number, whatever stands before them. With
        // five page arguments, item 0 is the function, 1 to 5 the arguments, 6 the key and 7 the
        // number.
        auto m = engine::CefProcessMessageCreate(name);
        auto a = m->GetArgumentList();
        a->SetString(0, fun);
        if (more) more(*a);
        // Read after the arguments have been added, so the key lands right behind them.
        const std::size_t n = a->GetSize();
        a->SetString(n, key);
        a->SetInt(n + 1, callNo);
        return m;
    }
    // The process number keeps test processes that run side by side from sharing a block.
    std::string Key() { return "EVT_SyncCallFun_test_" + std::to_string(platform::CurrentPid()); }

    TfrmSubBrowser* window = nullptr;
    engine::CefRefPtr<TFakeBrowser> fake;
    TTestHost host;
};

TEST_F(PageCallDispatchTest, AsynchronousCallRaisesEvent9WithTheArgumentTypes) {
    TMyBrowser* view = EngineView();
    // One argument of each kind shows the type numbers: Boolean 1, integer 0, double 3, text 4.
    // Null has no number of its own and travels as type 4 with empty text.
    auto m = Call("CallFun", "sys.Enc", "", 12, [](engine::ICefListValue& a) {
        a.SetBool(1, true);
        a.SetInt(2, 5);
        a.SetDouble(3, 2.5);
        a.SetString(4, "a");
        a.SetNull(5);
    });
    EXPECT_TRUE(cefBrowserProcessMessageReceived(*view, fake, fake->GetMainFrame(), m));
    ASSERT_EQ(host.events.size(), 1u);
    const TSeenEvent& e = host.events[0];
    EXPECT_EQ(e.type, 9);
    EXPECT_EQ(e.name, "sys.Enc");
    EXPECT_EQ(e.funName, "sys.Enc");
    EXPECT_EQ(e.callNo, 12);
    auto json = cvjson::Parse(e.json);
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["paramTypes"].dump(), "[1,0,3,4,4]");
    EXPECT_EQ((*json)["paramValues"].dump(), R"([true,5,2.5,"a",""])");
    EXPECT_EQ((*json)["FunName"], "sys.Enc");
    EXPECT_EQ((*json)["CallerNo"], 12);
    EXPECT_EQ((*json)["WebID"], static_cast<std::int64_t>(view->Handle()));
}

TEST_F(PageCallDispatchTest, SynchronousCallIsAnsweredInItsBlockWithTheEventSet) {
    TMyBrowser* view = EngineView();
    // The test plays the page here: it opens the block before the call, so the answer and the
    // event have a place to go.
    TShareMem page(Key(), false);
    ASSERT_TRUE(page.OpenMap());
    host.answer = "enc:abc";
    cefBrowserProcessMessageReceived(*view, fake, fake->GetMainFrame(), Call("SyncCallFun", "sys.Enc", Key(), 0));
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].type, 10);
    // A wait of 0 means the event must already be set when the call returns. It also uses the
    // event up, so the same check further down can show that no new one was set.
    EXPECT_TRUE(page.WaitEvent(0));
    // Reads the text at its raw place, byte 205 of the block, because the other side depends on
    // that layout and not on the helper function.
    EXPECT_EQ(std::string(static_cast<const char*>(page.pData()) + 205), "enc:abc");

    // Without a reply key the same call is asynchronous and writes nothing.
    host.answer = "other";
    cefBrowserProcessMessageReceived(*view, fake, fake->GetMainFrame(), Call("SyncCallFun", "sys.Enc", "", 3));
    ASSERT_EQ(host.events.size(), 2u);
    EXPECT_EQ(host.events[1].type, 9);
    EXPECT_FALSE(page.WaitEvent(0));
    // Still the first answer, although the host has meanwhile replied "other".
    EXPECT_EQ(ReadSharedCallText(page.pData(), TShareMem::GetMapSize()), "enc:abc");
}

// With two items, both are taken as key and call number, so no name is left. The event is raised
// all the same, with an empty name.
TEST_F(PageCallDispatchTest, CallsWithTooFewItemsCarryNoFunctionName) {
    TMyBrowser* view = EngineView();
    auto m = engine::CefProcessMessageCreate("CallFun");
    m->GetArgumentList()->SetString(0, "looks-like-a-key");
    m->GetArgumentList()->SetInt(1, 4);
    cefBrowserProcessMessageReceived(*view, fake, fake->GetMainFrame(), m);
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(host.events[0].name, "");
}

TEST_F(PageCallDispatchTest, UntrustedFrameReachesNothingWhileTheTrustedMainFrameIsAnswered) {
    TMyBrowser* view = EngineView();
    TShareMem page(Key(), false);
    ASSERT_TRUE(page.OpenMap());
    // Old text in the block makes the empty answer visible as something that was really written.
    WriteSharedCallText(page.pData(), TShareMem::GetMapSize(), "stale");
    host.answer = "secret";
    // The frame's own call: an empty answer at once, so the page does not wait out its time.
    cefBrowserProcessMessageReceived(*view, fake, fake->GetFrame(2), Call("SyncCallFun", "sys.Enc", Key(), 0));
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(page.WaitEvent(0));
    EXPECT_EQ(ReadSharedCallText(page.pData(), TShareMem::GetMapSize()), "");
    // An asynchronous call from the untrusted frame has no reply block, so it is simply dropped.
    cefBrowserProcessMessageReceived(*view, fake, fake->GetFrame(2), Call("CallFun", "sys.Enc", "", 1));
    EXPECT_TRUE(host.events.empty());

    cefBrowserProcessMessageReceived(*view, fake, fake->GetMainFrame(), Call("SyncCallFun", "sys.Enc", Key(), 0));
    ASSERT_EQ(host.events.size(), 1u);
    EXPECT_EQ(ReadSharedCallText(page.pData(), TShareMem::GetMapSize()), "secret");

    // Once the render side reports the foreign frame, the main frame's document is tainted too,
    // until it holds another document.
    auto taint = engine::CefProcessMessageCreate("UntrustedFrame");
    taint->GetArgumentList()->SetString(0, "http://foreign.example/frame.html");
    cefBrowserProcessMessageReceived(*view, fake, fake->GetFrame(2), taint);
    // The main frame was answered a moment ago; after the report its call is dropped and the count
    // stays at 1.
    cefBrowserProcessMessageReceived(*view, fake, fake->GetMainFrame(), Call("CallFun", "sys.Enc", "", 1));
    EXPECT_EQ(host.events.size(), 1u);
    fake->Main().SetUrl("file:///tmp/next.html");
    cefBrowserProcessMessageReceived(*view, fake, fake->GetMainFrame(), Call("CallFun", "sys.Enc", "", 1));
    EXPECT_EQ(host.events.size(), 2u);
}

// Turns a message into one comparable line, such as "CallJsFunObj|s:done|i:33". Doubles get six
// decimals, so 2.5 reads 2.500000, and a type without a case of its own reads null.
std::string Describe(const engine::ICefProcessMessage& m) {
    auto a = m.GetArgumentList();
    std::string out = m.GetName();
    for (std::size_t i = 0; i < a->GetSize(); ++i) {
        out += "|";
        switch (a->GetType(i)) {
            case engine::VTYPE_BOOL: out += a->GetBool(i) ? "b:true" : "b:false"; break;
            case engine::VTYPE_INT: out += "i:" + std::to_string(a->GetInt(i)); break;
            case engine::VTYPE_DOUBLE: out += "d:" + std::to_string(a->GetDouble(i)); break;
            case engine::VTYPE_STRING: out += "s:" + a->GetString(i); break;
            default: out += "null"; break;
        }
    }
    return out;
}

// 4294967301 is 2^32 + 5, and only its low 32 bits arrive, giving 5. Two types for one value, or
// types that are no list, send no arguments at all, and an unknown type sends null. A text that
// isn't an object with both lists goes over whole as one string. The call number always comes
// last.
TEST(CallJsParamFun, ResultTextsBecomeTypedArgumentsAndTheCallNumber) {
    struct Case {
        const char* text;
        const char* sent;
    } cases[] = {
        {R"({"paramTypes":[0,1,3,4],"paramValues":[4294967301,true,2.5,"x"]})",
         "CallJsFunObj|i:5|b:true|d:2.500000|s:x|i:9"},
        {R"({"paramTypes":[0,4],"paramValues":[5]})", "CallJsFunObj|i:9"},
        {R"({"paramTypes":7,"paramValues":[5]})", "CallJsFunObj|i:9"},
        {R"({"paramTypes":[2],"paramValues":[5]})", "CallJsFunObj|null|i:9"},
        {"abc", "CallJsFunObj|s:abc|i:9"},
        {R"({"paramTypes":[0]})", R"(CallJsFunObj|s:{"paramTypes":[0]}|i:9)"},
        {"[1,2]", "CallJsFunObj|s:[1,2]|i:9"},
        {"", "CallJsFunObj|s:|i:9"},
    };
    for (const Case& c : cases) EXPECT_EQ(Describe(*MakeCallJsFunObj(9, c.text)), c.sent) << c.text;
}

TEST_F(PageCallDispatchTest, CallJsFunctionMessageReachesThePageOrAnswersMinus100) {
    TMyBrowser* view = EngineView();
    const std::string result = R"({"paramTypes":[4],"paramValues":["done"]})";
    EXPECT_EQ(platform::SendMessage(view->Handle(), WM_CALL_JS_FUNCTION, 33, reinterpret_cast<platform::LPARAM>(result.c_str())),
              100);
    ASSERT_EQ(fake->sent.size(), 1u);
    EXPECT_EQ(Describe(*fake->sent[0]), "CallJsFunObj|s:done|i:33");

    // The view's window outlives its engine browser, so the message still arrives; with no page to
    // reach it is answered -100 and nothing is sent.
    view->FreeCefBrowser();
    EXPECT_EQ(platform::SendMessage(view->Handle(), WM_CALL_JS_FUNCTION, 34, reinterpret_cast<platform::LPARAM>(result.c_str())),
              -100);
    EXPECT_EQ(fake->sent.size(), 1u);
}

}  // namespace

namespace {

// Adds a second view with its own window and browser number, so one name can be registered twice.
class RegisteredFunctionsTest : public PageCallDispatchTest {
protected:
    // A second view in its own window, with its own engine browser.
    TMyBrowser* SecondView(engine::CefRefPtr<TFakeBrowser>& browser) {
        return OpenView(second, browser, 8, "file:///tmp/other.html");
    }
    void TearDown() override {
        // The newer window is removed first, while the first view still exists.
        delete second;
        PageCallDispatchTest::TearDown();
    }
    // The register call's answer in the reply block.
    std::string Register(TMyBrowser& view, engine::CefRefPtr<TFakeBrowser> b, int callNo) {
        // Opened before the call and closed on return, so each registration is answered in a
        // freshly opened block.
        TShareMem page(Key(), false);
        EXPECT_TRUE(page.OpenMap());
        cefBrowserProcessMessageReceived(view, b, b->GetMainFrame(), Call("RegisterFun", "onNotice", Key(), callNo));
        EXPECT_TRUE(page.WaitEvent(0));
        return ReadSharedCallText(page.pData(), TShareMem::GetMapSize());
    }
    TfrmSubBrowser* second = nullptr;
};

TEST_F(RegisteredFunctionsTest, NewestViewWinsAndReRegistrationReplacesTheCallNumber) {
    TMyBrowser* first = EngineView();
    // "true" means the name is new for this view; "false" means it was there and only its call
    // number was replaced, from 41 to 42.
    EXPECT_EQ(Register(*first, fake, 41), "true");
    EXPECT_EQ(Register(*first, fake, 42), "false");

    // Plays the host's side of a call: type 4 adds a text and type 0 an integer, and they reach
    // the page in this order.
    TIntfPtr<TAppcontext> context(new TAppcontext());
    context->FJsCallerInf->AddParams(4, std::string("hello"));
    context->FJsCallerInf->AddParams(0, 7);
    EXPECT_TRUE(CallRegisteredFunction("onNotice", context->FJsCallerInf));
    ASSERT_EQ(fake->sent.size(), 1u);
    EXPECT_EQ(Describe(*fake->sent.back()), "CallJsFunObj|s:hello|i:7|i:42");

    engine::CefRefPtr<TFakeBrowser> other;
    TMyBrowser* newer = SecondView(other);
    EXPECT_EQ(Register(*newer, other, 5), "true");
    // A page's call reaches the newest view's function too.
    cefBrowserProcessMessageReceived(*first, fake, fake->GetMainFrame(),
                                     Call("CallRegFun", "onNotice", "", 0, [](engine::ICefListValue& a) { a.SetBool(1, true); }));
    ASSERT_EQ(other->sent.size(), 1u);
    EXPECT_EQ(Describe(*other->sent.back()), "CallJsFunObj|b:true|i:5");
    EXPECT_EQ(fake->sent.size(), 1u);

    EXPECT_FALSE(CallRegisteredFunction("unknown", context->FJsCallerInf));
    // Clearing the newer view drops its registration, so the name falls back to the first view,
    // whose sent list grows from 1 to 2.
    newer->ClearResources();
    EXPECT_TRUE(CallRegisteredFunction("onNotice", context->FJsCallerInf));
    EXPECT_EQ(fake->sent.size(), 2u);
}

// Workers call the host's export while the main thread opens and closes views that register
// the name (run it under the sanitizer build).
TEST_F(RegisteredFunctionsTest, CallRegisterFunFromWorkersWhileViewsComeAndGo) {
    // This view stays registered through all rounds, so a worker finds a function even while the
    // second view is absent.
    TMyBrowser* first = EngineView();
    Register(*first, fake, 1);
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            // Each worker has its own context, so the threads share nothing but the registered
            // functions and the two atomics.
            TIntfPtr<TAppcontext> context(new TAppcontext());
            context->FJsCallerInf->AddParams(4, std::string("x"));
            while (!stop) answered += CallRegisteredFunction("onNotice", context->FJsCallerInf) ? 1 : 0;
        });
    for (int round = 0; round < 20; ++round) {
        engine::CefRefPtr<TFakeBrowser> other;
        TMyBrowser* view = SecondView(other);
        Register(*view, other, 100 + round);
        // The window is destroyed while workers may be calling into it, which is the case under
        // test. The pointer is then cleared so that teardown does not delete it again.
        delete second;
        second = nullptr;
    }
    stop = true;
    // All workers must have ended before the atomics leave scope and the first view is destroyed.
    for (auto& t : workers) t.join();
    EXPECT_GT(answered.load(), 0);
}

}  // namespace

namespace {

// A caller window in another process: on each forwarded event it reports the block's type and
// name, leaves the answer the test sent before in sData and answers with its code. "wait": it
// stays silent (writes nothing) until the test sends a line, then answers and reports "late"
// once that answer is on its way.
constexpr platform::UINT kReportLate = platform::WM_USER + 1;

// The peer first sends its window handle as decimal text. After that each forwarded event uses up
// one line from the test, "code|answer", and sends back one report.
windows_test::Peer StartCaller() {
    return windows_test::StartPeer([](const windows_test::Peer& parent) {
        platform::WindowParams wp;
        wp.className = "ForwardCaller";
        const platform::HWND h = platform::CreateWindow(
            wp, [&](platform::HWND self, platform::UINT msg, platform::WPARAM, platform::LPARAM) -> platform::LRESULT {
                if (msg == kReportLate) parent.Send("late");
                if (msg != WM_FORWARD_WEB_EVENT) return 0;
                // Blocks inside the window procedure, so the test has to send its line before it
                // raises the event.
                const std::string line = parent.Receive();
                const std::size_t bar = line.find('|');
                TShareMem block("cvWebBrowserShareMemKey", false);
                if (!block.OpenMap()) return 0;
                // Read before the answer is written, because the answer goes into the same block.
                const TSharedCallData seen = ReadSharedCallData(block.pData(), TShareMem::GetMapSize());
                parent.Send(std::to_string(seen.iEventType) + ":" + seen.sEventName);
                const std::string code = line.substr(0, bar);
                if (code == "wait") {
                    // Holds the message unanswered until the test sends a line, long past the 300
                    // ms the test allows for it.
                    parent.Receive(20000);
                    platform::PostMessage(self, kReportLate, 0, 0);  // served after this answer went out
                    return 1;
                }
                // For "1|OpenState=2" the code is "1" and everything behind the first bar is the
                // answer. The code becomes the message's result: 1 for answered, 0 for not.
                WriteSharedCallText(block.pData(), TShareMem::GetMapSize(), line.substr(bar + 1));
                return std::stoi(code);
            });
        parent.Send(std::to_string(h));
        // The condition is never true, so the window is served for 20 seconds unless the test ends
        // the process sooner.
        windows_test::PumpUntil([] { return false; }, 20000);
        return 0;
    });
}

TEST_F(PageCallDispatchTest, EventsWithoutCallbackGoToTheCallerInAnotherProcess) {
    TMyBrowser* view = EngineView();
    // Without a callback the event is forwarded to CallerHd instead.
    view->OnWebEventEx = {};
    windows_test::Peer caller = StartCaller();
    view->OpenFormSet().CallerHd = static_cast<platform::HWND>(std::stoul(caller.Receive()));
    view->OpenFormSet().iOpenStat = TOpenState::OSInSelf;
    auto send = [&](const std::string& answerLine, std::string& reply) {
        // Sent ahead of the event, since SendEvent waits for the caller and the caller waits for
        // this line.
        caller.Send(answerLine);
        TIntfPtr<TAppcontext> context = NewAppContext(*view);
        reply.clear();
        return SendEvent(*view, 9, "sys.Enc", reply, *context, 4);
    };
    // The open state carries over from row to row. State 2 sets OSInTAB, 7 is out of range and
    // changes nothing, and 1 sets OSNewWindow even with more text behind it. A result of 0 or a
    // missing answer leaves the state alone, whatever the text says.
    struct Case {
        const char* answerLine;
        bool answered;
        const char* reply;
        TOpenState stateAfter;
    } cases[] = {
        {"1|OpenState=2", true, "OpenState=2", TOpenState::OSInTAB},
        {"1|OpenState=7", true, "OpenState=7", TOpenState::OSInTAB},
        {"1|OpenState=1;x=y", true, "OpenState=1;x=y", TOpenState::OSNewWindow},
        {"0|OpenState=0", false, "", TOpenState::OSNewWindow},
        {"wait|OpenState=0", false, "", TOpenState::OSNewWindow},
    };
    view->Seturl("");
    std::string reply;
    // If this were forwarded, the caller would sit waiting for a line that was never sent.
    EXPECT_FALSE(SendEvent(*view, 9, "sys.Enc", reply, *NewAppContext(*view), 4)) << "no url: nothing is raised";
    view->Seturl("file:///tmp/index.html");
    for (const Case& c : cases) {
        // A caller that answers does so well within the default wait; only the silent one
        // lets a short wait run out.
        const bool silent = std::string(c.answerLine).rfind("wait", 0) == 0;
        SetForwardAnswerTimeoutMs(silent ? 300 : 10000);
        EXPECT_EQ(send(c.answerLine, reply), c.answered) << c.answerLine;
        EXPECT_EQ(caller.Receive(), "9:sys.Enc") << c.answerLine;
        if (c.answered) {
            EXPECT_EQ(reply, c.reply);
        }
        EXPECT_EQ(view->OpenFormSet().iOpenStat, c.stateAfter) << c.answerLine;
        if (silent) {
            // The caller is still inside its handler. It has to be released and its "late" read
            // here, or the next Receive would take that word for an event report.
            caller.Send("answer now");
            EXPECT_EQ(caller.Receive(), "late") << "the late answer is sent before the next event";
        }
    }
    SetForwardAnswerTimeoutMs(10000);
    // This answer is a command: it still counts as answered, but it switches off bCanSendEvent,
    // and the next event is no longer raised.
    EXPECT_TRUE(send("1|nonewebbrowserevent", reply));
    EXPECT_EQ(caller.Receive(), "9:sys.Enc");
    EXPECT_FALSE(view->bCanSendEvent);
    EXPECT_FALSE(SendEvent(*view, 9, "sys.Enc", reply, *NewAppContext(*view), 4)) << "the view forwards nothing any more";
    SetForwardAnswerTimeoutMs(10000);
    // Ends the caller now instead of letting it serve its window for the rest of its 20 seconds.
    caller.Kill();
}

}  // namespace
