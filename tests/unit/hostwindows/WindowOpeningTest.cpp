/*
 * Checks how browser windows are opened, parked, shown, dragged and closed, and when the last one
 * ends the process. An opening starts from a TOpenNewFormSet, built by ShownSet or from control
 * parameters; the receiver's own iOpenStat then decides whether an address goes to its current
 * view, to a new window or nowhere. Much of the control runs through window messages: a sent one
 * is done when the call returns, a posted one waits for a message loop. Settings, hub and hooks
 * are shared, so a test that replaces a hook puts it back before it ends.
 */
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "Hostcore/browser/BrowserHooks.h"
#include "Hostcore/browser/MyBrowser.h"
#include "engine/iecontrol/IeWebBrowser.h"
#include "Hostcore/contexts/ControlParamsInf.h"
#include "Hostcore/forms/FormMessages.h"
#include "Hostcore/forms/HubRegistry.h"
#include "Hostcore/forms/LoadingPage.h"
#include "Hostcore/forms/WindowDecorations.h"
#include "Hostcore/forms/WindowOpening.h"
#include "WindowsFixture.h"
#include "platform/Messages.h"
#include "platform/Window.h"

namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

// The returned pointer owns the parameters. A caller that passes on the bare pointer from get()
// has to keep it for as long as the call runs.
TIntfPtr<IControlParamsInf> MakeParams(const Params& values) {
    TIntfPtr<IControlParamsInf> p(new TControlParamsInf());
    for (const auto& [k, v] : values) p->SetParamValue(k.c_str(), v.c_str());
    return p;
}

TEST_F(WindowsTest, OpenSubBrowserFormSetFromControlParameters) {
    // This setting counts only when no parameters are given: the first two rows expect a fixed
    // window because of it, while "keys absent" expects false.
    GetPortico().ControlParams.FormParam.bFixed = true;
    // No parameters and an empty set are different cases. Without parameters the size is 1024 by
    // 768, with absent keys it is 0 by 0, and a negative height becomes 0 too. A caller's window
    // makes the mode RMSingleProcInc unless AsPopBubble is given, which goes first.
    struct Case {
        const char* name;
        bool withParams;
        Params values;
        HWND caller;
        TWebRunMode mode;
        bool needShow, hideHead, fixed;
        int open, webBorder, action, width, height;
    } cases[] = {
        {"no parameters, no caller", false, {}, 0, TWebRunMode::RMAsAppForm, false, true, true, 3, 1, 1, 1024, 768},
        {"no parameters, a caller", false, {}, 77, TWebRunMode::RMSingleProcInc, false, true, true, 3, 1, 1, 1024, 768},
        {"keys absent", true, {}, 0, TWebRunMode::RMAsAppForm, false, true, false, 3, 1, 1, 0, 0},
        {"keys present", true,
         {{"NeedShow", "true"}, {"OpenMode", "1"}, {"HideHeadBar", "false"}, {"Fixed", "true"},
          {"HideWebBoarder", "0"}, {"HideActionButton", "3"}, {"Width", "640"}, {"Height", "-5"}},
         77, TWebRunMode::RMSingleProcInc, true, false, true, 1, 0, 3, 640, 0},
        {"bubble wins over a caller", true, {{"AsPopBubble", "1"}}, 77, TWebRunMode::RMAsPopBubble, false, true, false, 3,
         1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = MakeParams(c.values);
        const TOpenNewFormSet s = MakeSubBrowserFormSet(c.caller, true, c.withParams ? p.get() : nullptr, "http://h/");
        EXPECT_EQ(s.CallerHd, c.caller);
        EXPECT_EQ(s.RunMode, c.mode);
        EXPECT_EQ(s.bNeedShow, c.needShow);
        EXPECT_EQ(s.bHideHeadBar, c.hideHead);
        EXPECT_EQ(s.bFixed, c.fixed);
        EXPECT_EQ(static_cast<int>(s.iOpenStat), c.open);
        EXPECT_EQ(s.bHideWebBoarder, c.webBorder);
        EXPECT_EQ(s.bHideActionButton, c.action);
        EXPECT_EQ(s.iWidth, c.width);
        EXPECT_EQ(s.iHeight, c.height);
        EXPECT_EQ(s.bUseIE, 1);
        EXPECT_EQ(s.Url(), "http://h/");
    }
}

TEST_F(WindowsTest, OpenSubBrowserCutsTheUrlAndLetsOnlyCallerlessWindowsClose) {
    // The address has 9 + 6000 characters and is cut to 4987. Both the window's set and its own
    // Url must hold the cut form, so the two agree.
    const std::string longUrl = "http://h/" + std::string(6000, 'a');
    TMainForm* own = OpenSubBrowser(0, this, true, nullptr, {}, longUrl);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->OpenFormSet().Url().size(), 4987u);
    EXPECT_EQ(own->Url().size(), 4987u);
    EXPECT_TRUE(own->FbCanClose);
    EXPECT_EQ(own->FuserContext, this);
    EXPECT_EQ(own->RunMode(), TWebRunMode::RMAsAppForm);

    // With a caller's handle the new window becomes a child of that window, and it is the caller's
    // to close: FbCanClose stays false.
    TMainForm* owned = OpenSubBrowser(hub->Handle(), nullptr, true, nullptr, {}, "http://h/");
    ASSERT_NE(owned, nullptr);
    EXPECT_FALSE(owned->FbCanClose);
    EXPECT_EQ(owned->RunMode(), TWebRunMode::RMSingleProcInc);
    EXPECT_TRUE(owned->IsEmbeddedMode());
    EXPECT_EQ(owned->ParentWindow(), hub->Handle()) << "shown inside the caller's window";
    EXPECT_EQ(own->ParentWindow(), 0u);
}

TEST_F(WindowsTest, AParkedWindowComesBackAtItsCentredPlace) {
    TOpenNewFormSet s = ShownSet();
    s.bNeedShow = 0;
    TfrmSubBrowser* w = Open(s);
    // Parked: off-screen at size 0, the design size saved at the centre of the work area.
    EXPECT_EQ(w->Width(), 0);
    EXPECT_EQ(w->Height(), 0);
    // The window is moved left by its design width of 626 and another 100, so it lies wholly
    // outside the screen whatever size it later takes up to that width.
    EXPECT_EQ(w->Left(), -626 - 100);
    EXPECT_EQ(w->SavedRect(), ui::TRect::Bounds((1600 - 626) / 2, (960 - 400) / 2, 626, 400));
    // A parked window is hidden by place and size alone. Visible() stays true, so it must not be
    // used to tell whether the user can see the window.
    EXPECT_TRUE(w->Visible());
    // The message is sent, so the saved rectangle, 626 by 400 at 487,280, is back when the call
    // returns.
    platform::SendMessage(w->Handle(), WM_SHOW_WEB_FORM, 1, 0);
    EXPECT_EQ(w->BoundsRect(), ui::TRect::Bounds((1600 - 626) / 2, (960 - 400) / 2, 626, 400));
    EXPECT_EQ(w->getCurrentCef()->Align(), ui::TAlign::alClient);
}

TEST_F(WindowsTest, ShowUrlInNewFormByOpenState) {
    TfrmSubBrowser* r = Open(ShownSet());
    TMainForm* ret = nullptr;
    // The value 9 stands for no state of the enumeration and must be refused like the other two.
    // The count of forms shows that no window was made on the way.
    for (TOpenState st : {TOpenState::OSInSelf, TOpenState::OSAuto, static_cast<TOpenState>(9)}) {
        r->OpenFormSet().iOpenStat = st;
        const std::size_t before = ui::Screen().Forms().size();
        EXPECT_FALSE(r->showUrlInNewForm("http://h/x", ShownSet(), {}, ret));
        EXPECT_EQ(ret, nullptr);
        EXPECT_EQ(ui::Screen().Forms().size(), before);
    }
    // The state is set on the receiver; the set passed along describes only a window that may be
    // made. In this state the receiver returns itself and its current view takes the address.
    r->OpenFormSet().iOpenStat = TOpenState::OSInTAB;
    EXPECT_TRUE(r->showUrlInNewForm("http://h/tab", ShownSet(), {}, ret));
    EXPECT_EQ(ret, r);
    EXPECT_EQ(r->Url(), "http://h/tab");
    EXPECT_EQ(r->getCurrentCef()->url(), "http://h/tab");

    r->OpenFormSet().iOpenStat = TOpenState::OSNewWindow;
    // Set on the receiver to show that the new window takes the mark over from the window that
    // opened it.
    r->FbSelfIsPopoutForm = true;
    TOpenNewFormSet hidden = ShownSet();
    hidden.bNeedShow = 0;
    EXPECT_TRUE(r->showUrlInNewForm("http://h/new", hidden, {}, ret));
    ASSERT_NE(ret, nullptr);
    EXPECT_NE(ret, r);
    EXPECT_TRUE(ret->FbSelfIsPopoutForm);
    EXPECT_EQ(ret->Url(), "http://h/new");
    EXPECT_FALSE(ret->Visible()) << "a window not to be shown is hidden again";

    // A pending sub-window request of the view opens through OpenSubBrowser as an application window.
    r->FSubFormParams = MakeParams({{"NeedShow", "true"}, {"Width", "500"}, {"Height", "300"}});
    EXPECT_TRUE(r->showUrlInNewForm("http://h/sub", ShownSet(), {}, ret));
    ASSERT_NE(ret, nullptr);
    EXPECT_EQ(ret->RunMode(), TWebRunMode::RMAsAppForm);
    EXPECT_TRUE(ret->Visible());
    EXPECT_EQ(ret->Width(), 500);
}

TEST_F(WindowsTest, AWorkerThreadWaitsUntilTheMainLoopOpenedTheWindow) {
    TfrmSubBrowser* r = Open(ShownSet());
    r->OpenFormSet().iOpenStat = TOpenState::OSNewWindow;
    std::atomic<bool> done{false};
    TMainForm* ret = nullptr;
    bool ok = false;
    std::thread worker([&] {
        ok = r->showUrlInNewForm("http://h/worker", ShownSet(), {}, ret);
        done = true;
    });
    // The main thread does not pump messages during this pause, so the worker can be finished only
    // if it opened the window on its own thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done) << "the worker must wait for the window's own thread";
    EXPECT_TRUE(windows_test::PumpUntil([&] { return done.load(); }, 5000));
    // The results are plain variables written by the worker, so they are read only after the join.
    worker.join();
    EXPECT_TRUE(ok);
    ASSERT_NE(ret, nullptr);
    EXPECT_EQ(ret->Url(), "http://h/worker");

    // A receiver that opens nothing answers false across threads as well.
    r->OpenFormSet().iOpenStat = TOpenState::OSInSelf;
    done = false;
    std::thread refused([&] {
        ok = r->showUrlInNewForm("http://h/none", ShownSet(), {}, ret);
        done = true;
    });
    EXPECT_TRUE(windows_test::PumpUntil([&] { return done.load(); }, 5000));
    refused.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(ret, nullptr);
}

TEST_F(WindowsTest, ForceOpenNewFormSetsTheNewWindowAndRestoresTheReceiver) {
    TfrmSubBrowser* r = Open(ShownSet());
    r->OpenFormSet().iOpenStat = TOpenState::OSInTAB;
    // A value unlike the one the new window gets (0), so that a set left changed on the receiver
    // would show.
    r->OpenFormSet().bHideActionButton = 5;
    const TOpenNewFormSet before = r->OpenFormSet();
    TMainForm* w = r->ForceOpenNewForm(0, true, {}, true, true, true, false, true, true, "http://h/f", 4, 2);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->OpenFormSet().iOpenStat, TOpenState::OSInTAB);
    EXPECT_EQ(w->OpenFormSet().bHideActionButton, 0);
    EXPECT_EQ(w->OpenFormSet().bHideBoard, 0);
    EXPECT_EQ(w->OpenFormSet().bHidePageControl, 0) << "a hidden head bar gives the page control back";
    EXPECT_EQ(w->OpenFormSet().bHideWebBoarder, 2);
    // The whole set is compared byte by byte, so a change in a field this test does not name is
    // noticed as well.
    EXPECT_EQ(std::memcmp(&r->OpenFormSet(), &before, sizeof before), 0);

    // A failure while the window is made: nothing opens, the receiver is as before.
    const auto shadowMaker = WindowDecorations().MakeShadow;
    WindowDecorations().MakeShadow = [](TMainForm&) -> std::unique_ptr<TFormShadowSeam> {
        throw std::runtime_error("no shadow");
    };
    EXPECT_EQ(r->ForceOpenNewForm(0, true, {}, true, false, false, false, false, false, "http://h/g", 0, 0), nullptr);
    WindowDecorations().MakeShadow = shadowMaker;
    EXPECT_EQ(std::memcmp(&r->OpenFormSet(), &before, sizeof before), 0);
}

TEST_F(WindowsTest, TheLastWindowEndsTheProcessUnlessKeptAlive) {
    // The process ends only if it was not pre-run and the hub holds no process list. An empty list
    // is enough to keep it alive, since its presence is tested and not its content.
    struct Case {
        bool preRun, parentRegistered;
        int ends;
    } cases[] = {{false, false, 1}, {true, false, 0}, {false, true, 0}};
    for (const Case& c : cases) {
        // In the fixture the end of the process is only counted, so each row has to start again
        // from 0.
        ends = 0;
        GetPortico().ControlParams.bIsPreRun = c.preRun;
        if (c.parentRegistered) hub->lstProcList = std::make_unique<std::vector<TProcInfo>>();
        else hub->lstProcList.reset();
        TfrmSubBrowser* a = Open(ShownSet());
        TfrmSubBrowser* b = Open(ShownSet());
        EXPECT_EQ(hub->iSubFormCnt, 2);
        // With two windows open, closing the first must leave the count of ends at 0; the rule
        // looks at the hub's window count reaching 0.
        delete a;
        EXPECT_EQ(ends, 0);
        delete b;
        EXPECT_EQ(hub->iSubFormCnt, 0);
        EXPECT_EQ(ends, c.ends) << c.preRun << c.parentRegistered;
    }
}

TEST(HubProcessEnd, ClosingTheLastWindowEndsTheProcessWith255) {
    // The exit is real here, so it runs in a child process. No fixture is at work, and the child
    // has to set up screen, settings and hub itself before it makes a window.
    const ChildResult child = RunInChild([] {
        ui::Screen().SetMetricsForTests(ui::TRect{0, 0, 1600, 1000}, ui::TRect{0, 0, 1600, 960});
        GetPortico().LoadSettings();
        GetPortico().ControlParams.bIsPreRun = false;
        CreateHubWindow(false);
        TOpenNewFormSet s{};
        s.bNeedShow = 1;
        s.bUseIE = 1;
        s.RunMode = TWebRunMode::RMAsAppForm;
        auto* w = new TfrmSubBrowser(&ui::Application(), s, TProcWebBrowserEventEx{nullptr, nullptr});
        // OpenSubBrowser gives this permission to windows without a caller. This one is made
        // directly, so the test has to give it.
        w->FbCanClose = true;
        w->Close();
        // The condition is never true, so the loop runs for its full 2000 ms unless the process
        // ends first. Code 3 then tells a surviving child from the expected 255.
        windows_test::PumpUntil([] { return false; }, 2000);
        ::_exit(3);  // still alive: the rule did not fire
    });
    EXPECT_EQ(child.exitCode, 255);
}

TEST_F(WindowsTest, CallerFolderOfABrowserComesFromItsLiveWindow) {
    TfrmSubBrowser* w = Open(ShownSet());
    SetCallerExePath(*w, "/opt/caller/");
    RecordBrowserWindow(41, w);
    std::string folder;
    // The main thread sits in join and handles no messages meanwhile, so the lookup has to answer
    // on the calling thread without help from the window's loop.
    std::thread io([&] { GetBrowserCallerPath(41, folder); });
    io.join();
    EXPECT_EQ(folder, "/opt/caller/");
    EXPECT_EQ(BrowserWindowHandle(41), w->Handle());
    // folder still holds the earlier answer, so an unknown browser must clear it and not just
    // leave it alone.
    GetBrowserCallerPath(42, folder);
    EXPECT_EQ(folder, "");
    // The test does not withdraw the record of browser 41. The lookup itself must notice that its
    // window is gone and answer neither folder nor handle.
    delete w;
    GetBrowserCallerPath(41, folder);
    EXPECT_EQ(folder, "") << "a closed window's browser answers nothing";
    EXPECT_EQ(BrowserWindowHandle(41), 0u);
}

TEST_F(WindowsTest, ClassRoomLoadingPage) {
    EXPECT_EQ(WriteLoadingPage("http://h/"), "") << "class-room mode off";
    GetPortico().ControlParams.gUserCorvaneClassRoom = true;
    EXPECT_EQ(WriteLoadingPage("http://h/"), "") << "no Loading.html";
    // The two marks differ in their capitals and both must be replaced, so the search for them
    // ignores case.
    Put(dir / "Loading.html", "<a href='#TargetUrl#'>#targetURL#</a>");
    Put(dir / "loading.gif", "GIF");
    const std::string page = WriteLoadingPage("http://h/a b?q=\"<x>\"&'`\\");
    ASSERT_FALSE(page.empty());
    // rfind with position 0 can match only at the very start, so this checks the beginning of the
    // path and leaves the rest of the file name open.
    EXPECT_EQ(page.rfind(dir.path() + "/Temp/Loading_", 0), 0u);
    std::ifstream in(page);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The address lands between single quotes in the page, so an unencoded ' would end the link
    // early. Space, quotes, angle brackets, backquote and backslash are encoded, while ?, = and &
    // stay so that the address keeps its meaning.
    const std::string enc = "http://h/a%20b?q=%22%3Cx%3E%22&%27%60%5C";
    EXPECT_EQ(text, "<a href='" + enc + "'>" + enc + "</a>");
    EXPECT_TRUE(std::filesystem::exists(dir / "Temp/loading.gif"));

    // Page loaded: only the loading files go, the rest of "Temp" stays.
    Put(dir / "Temp/keep.log", "log");
    TfrmSubBrowser* w = Open(ShownSet());
    platform::SendMessage(w->Handle(), WM_PAGE_LOADED, 0, 0);
    EXPECT_FALSE(std::filesystem::exists(page));
    EXPECT_FALSE(std::filesystem::exists(dir / "Temp/loading.gif"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Temp/keep.log"));
}

TEST_F(WindowsTest, DragLoopWaitsForTheMouseToMoveThenHandsOverToTheSystem) {
    TfrmSubBrowser* w = Open(ShownSet());
    std::vector<std::pair<unsigned, unsigned>> seen;
    ui::TPoint pos{100, 100};
    bool down = false;
    // Below 0 the system's move has not begun. The WM_SYSCOMMAND message sets it to 0, and from
    // then on each reading of the button adds 1.
    int movedCalls = -1;  // counts the mouse reads once the system's move runs
    auto inner = w->WindowProc;
    w->WindowProc = [&](ui::TMessage& m) {
        if (m.Msg == WM_START_WINDOW_DRAG || m.Msg == platform::WM_SYSCOMMAND) seen.emplace_back(m.Msg, m.WParam);
        if (m.Msg == platform::WM_SYSCOMMAND) movedCalls = 0;
        inner(m);
    };
    // During the system's move the mouse is reported at 150,130 once the button has been read. The
    // button counts as held for 19 readings and as released at the 20th, which ends the move.
    ui::SetMouseForTests([&] { return movedCalls > 0 ? ui::TPoint{150, 130} : pos; },
                         [&] { return movedCalls < 0 ? down : ++movedCalls < 20; });

    w->MoveWindow();  // button up: the loop ends at once
    Pump();
    EXPECT_EQ(seen, (std::vector<std::pair<unsigned, unsigned>>{{WM_START_WINDOW_DRAG, 100}}));

    seen.clear();
    down = true;
    // The button is held and the mouse stays at 100,100, so the start message keeps coming back
    // and no system command may follow yet.
    w->MoveWindow();
    Pump();
    EXPECT_GT(seen.size(), 2u) << "the loop keeps asking while the mouse stands still";
    for (const auto& s : seen) EXPECT_EQ(s.first, WM_START_WINDOW_DRAG);
    const ui::TRect before = w->BoundsRect();
    // The first movement away from the start point is what hands over to the system. The move then
    // runs from 120,90 to 150,130, which is where the 30 and 40 in the expected place come from.
    pos = {120, 90};
    Pump();
    EXPECT_FALSE(seen.empty());
    if (!seen.empty()) EXPECT_EQ(seen.back(), (std::pair<unsigned, unsigned>{platform::WM_SYSCOMMAND, 0xF017}));
    // The system's move follows the mouse until the button is released.
    EXPECT_EQ(w->BoundsRect(), ui::TRect::Bounds(before.Left + 30, before.Top + 40, before.Width(), before.Height()));
    // Both the mouse hooks and the window procedure refer to local variables of this test. The
    // window is not deleted here, so they have to be taken off before the function returns.
    ui::SetMouseForTests(nullptr, nullptr);
    w->WindowProc = inner;
}

TEST_F(WindowsTest, HostMessagesShowSizeAndEndAModalShow) {
    TOpenNewFormSet s = ShownSet();
    TfrmSubBrowser* w = Open(s);
    // A 0 leaves that side as it is: 420 with 0 changes only the width, 0 with 333 only the
    // height.
    platform::SendMessage(w->Handle(), WM_SET_WEB_FORM_SIZE, 0, 0);
    EXPECT_EQ(w->Width(), 300);
    EXPECT_EQ(w->Height(), 200);
    platform::SendMessage(w->Handle(), WM_SET_WEB_FORM_SIZE, 420, 0);
    EXPECT_EQ(w->Width(), 420);
    EXPECT_EQ(w->Height(), 200);
    platform::SendMessage(w->Handle(), WM_SET_WEB_FORM_SIZE, 0, 333);
    EXPECT_EQ(w->Height(), 333);

    // Posted and not sent, because the modal show below does not return until it has a result. The
    // message waits in the queue, and the loop of the modal show picks it up and ends with 9.
    platform::PostMessage(w->Handle(), WM_SET_MODAL_RESULT, 9, 0);
    EXPECT_EQ(platform::SendMessage(w->Handle(), WM_SHOW_WEB_FORM, 2, 0), 9);
}

TEST_F(WindowsTest, PointerMessagesFromAnotherProcessAreRefused) {
    TfrmSubBrowser* w = Open(ShownSet());
    w->OpenFormSet().iOpenStat = TOpenState::OSNewWindow;
    const HWND target = w->Handle();
    const std::size_t before = ui::Screen().Forms().size();
    windows_test::Peer peer = windows_test::StartPeer([target](const windows_test::Peer&) {
        static const char url[] = "http://h/";
        const auto r = platform::SendMessage(target, WM_OPEN_IN_NEW_FORM, reinterpret_cast<platform::WPARAM>(url), 0x1000);
        // The address is valid only in the sender's memory. The peer exits with 0 only if the call
        // returned 0 and also reported a refusal, since a 0 alone could be an ordinary answer.
        return r == 0 && platform::LastMessageError() == platform::MessageError::Refused ? 0 : 1;
    });
    // This thread owns the target window, so it goes on handling messages while it waits for the
    // peer.
    EXPECT_EQ(windows_test::WaitPumping(peer), 0);
    EXPECT_EQ(ui::Screen().Forms().size(), before);
}

TEST_F(WindowsTest, TheIeNewWindowRoadHandsBackAControlToNavigate) {
    TfrmSubBrowser* r = Open(ShownSet());
    void* disp = nullptr;
    TMainForm* ret = nullptr;
    r->OpenFormSet().iOpenStat = TOpenState::OSNewWindow;
    EXPECT_TRUE(r->showUrlInNewFormForIE(disp, ShownSet(), ret));
    ASSERT_NE(ret, nullptr);
    EXPECT_NE(ret, r);
    ASSERT_NE(disp, nullptr);
    // The pointer travels as void*, so it must be turned into this exact interface before the
    // comparison. Another base of the same object may lie at another address.
    EXPECT_EQ(disp, static_cast<iecontrol::IWebBrowserAutomation*>(ret->getCurrentCef()->ieWebBrowser()));

    // The window already stands at this address. Its Url has to be emptied by the call, or setting
    // the same address again would count as a repeat and the handed-out control would not
    // navigate.
    r->SetUrl("http://h/shown");
    r->OpenFormSet().iOpenStat = TOpenState::OSInTAB;
    EXPECT_TRUE(r->showUrlInNewFormForIE(disp, ShownSet(), ret));
    EXPECT_EQ(ret, r);
    EXPECT_EQ(disp, static_cast<iecontrol::IWebBrowserAutomation*>(r->getCurrentCef()->ieWebBrowser()));
    EXPECT_EQ(r->Url(), "") << "the next navigation is not taken for a repeat";
    r->SetUrl("http://h/shown");
    EXPECT_EQ(r->getCurrentCef()->url(), "http://h/shown");

    r->OpenFormSet().iOpenStat = TOpenState::OSAuto;
    EXPECT_FALSE(r->showUrlInNewFormForIE(disp, ShownSet(), ret));
}

TEST_F(WindowsTest, AClosedIePageRaisesTheWindowCloseEventUnlessEmbedded) {
    std::vector<std::string> raised;
    BrowserHooks().HostEvent = [&](TMyBrowser&, int type, const std::string& name,
                                   const std::map<std::string, std::string>&) {
        raised.push_back(std::to_string(type) + ":" + name);
    };
    for (TWebRunMode mode : {TWebRunMode::RMAsAppForm, TWebRunMode::RMSingleProcInc}) {
        raised.clear();
        TfrmSubBrowser* w = Open(ShownSet(mode));
        TMyBrowser* view = w->getCurrentCef();
        platform::SendMessage(w->Handle(), WM_BROWSER_CLOSED, reinterpret_cast<platform::WPARAM>(view), 0);
        // The value is no pointer to an object, so the window may only compare it with its own
        // views and must not follow it. The exact list below shows that it raised no second event.
        platform::SendMessage(w->Handle(), WM_BROWSER_CLOSED, 12345, 0);  // not one of its views
        EXPECT_EQ(raised, mode == TWebRunMode::RMAsAppForm ? std::vector<std::string>{"8:OnEventWindowClose"}
                                                           : std::vector<std::string>{});
        delete w;
    }
    // The hook writes to a local list, so it is removed before that list goes away.
    BrowserHooks() = TBrowserHooks{};
}

TEST_F(WindowsTest, AutomaticTestCyclesOpenWindowsUntilTheCountIsUsed) {
    // A reference into the shared settings: the changes take effect at once, also for the window
    // opened below.
    Tbrowser& b = GetPortico().ControlParams.Browser;
    b.EnableDebugLog = true;
    b.AutoTestCnt = 2;
    TfrmSubBrowser* main = Open(ShownSet());
    // Two closings are still to come, so the first message opens a window and logs round 1 of 2
    // without asking.
    main->iTestCloseCnt = 2;
    // Browser windows only: a shown window brings its shadow along.
    auto windows = [] {
        return std::count_if(ui::Screen().Forms().begin(), ui::Screen().Forms().end(),
                             [](ui::TForm* f) { return dynamic_cast<TMainForm*>(f) != nullptr; });
    };
    const auto before = windows();
    platform::SendMessage(main->Handle(), WM_AUTO_TEST, 1, 1);
    EXPECT_EQ(windows(), before + 1);
    EXPECT_NE(Log().find("第:1/2次测试"), std::string::npos);
    // The count used up, the question decides: abort stops.
    answers = {3};
    // The same message now brings the question in place of a window. Answer 3 sets the count to 0,
    // and the number of windows stays as it was.
    platform::SendMessage(main->Handle(), WM_AUTO_TEST, 1, 1);
    EXPECT_EQ(boxes, (std::vector<std::string>{"注意|测试完毕，请选择？"}));
    EXPECT_EQ(main->iTestCloseCnt, 0);
    EXPECT_EQ(windows(), before + 1);
    b.EnableDebugLog = false;
    // Without the debug log the message does nothing, so the number of boxes stays at the one
    // question asked before.
    platform::SendMessage(main->Handle(), WM_AUTO_TEST, 1, 1);
    EXPECT_EQ(boxes.size(), 1u) << "off without the debug log";
}

}  // namespace
