/*
 * Checks the top-level window around a browser view: its native styles, placement, tray icon,
 * caption buttons, hit testing, closing and its talk with a caller in another process. Tests set
 * the global ControlParams first, because windows read them while they are made or closed, and
 * then send messages or click controls. The fixture swaps the tray icon for a fake that logs to
 * tray, and MainWindow builds a main window where one is needed. Closing can free a window, so
 * tests keep its handle and look that up instead of touching the old pointer.
 */
#include <sys/wait.h>

#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/forms/Bubbles.h"
#include "Hostcore/forms/FormMessages.h"
#include "Hostcore/forms/WindowDecorations.h"
#include "WindowsFixture.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Window.h"

namespace {

using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

// Stands in for the real tray icon and writes each change as a short word, so a test can compare
// the order of events. It holds the log by reference; the log belongs to the fixture and must
// outlive the icon.
class TFakeTray : public TTrayIconSeam {
public:
    explicit TFakeTray(std::vector<std::string>& log) : log_(log) {}
    void SetVisible(bool v) override {
        visible_ = v;
        log_.push_back(v ? "show" : "hide");
    }
    bool Visible() const override { return visible_; }
    void ShowBalloon(const std::string&, const std::string& text, int, unsigned) override { log_.push_back("balloon:" + text); }
    void ShowEmptyIcon(bool empty) override { log_.push_back(empty ? "empty" : "icon"); }

private:
    std::vector<std::string>& log_;
    bool visible_ = false;
};

class BrowserWindowTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        // The real maker is kept so that TearDown can put it back; WindowDecorations is shared,
        // and a left-over lambda would point to a dead fixture.
        trayMaker = WindowDecorations().MakeTrayIcon;
        WindowDecorations().MakeTrayIcon = [this](TMainForm&) { return std::make_unique<TFakeTray>(tray); };
    }
    void TearDown() override {
        WindowDecorations().MakeTrayIcon = trayMaker;
        // Ends the fixed random value that the bubble placement test installs, so later tests
        // don't inherit it.
        SetBubbleRandomForTests(nullptr);
        WindowsTest::TearDown();
    }
    // The application's main window, made as InitMainForm makes it.
    TfrmSubBrowser* MainWindow() {
        auto* w = ui::Application().CreateForm<TfrmSubBrowser>();
        w->InitForm(ShownSet(), {});
        // The flag is set after InitForm, when a native window may already exist, which is why the
        // window has to be made again below.
        w->FbIsMainForm = true;
        w->RecreateWnd();  // creation parameters now see the main window
        return w;
    }
    std::vector<std::string> tray;
    decltype(WindowDecorations().MakeTrayIcon) trayMaker;
};

TEST_F(BrowserWindowTest, CreatedHandleIsTheFirstNativeWindow) {
    TfrmSubBrowser* w = Open(ShownSet());
    // Handle follows the current native window, while CreatedHandle keeps the first one through
    // each later replacement, both on minimising and on restoring.
    const HWND first = w->CreatedHandle();
    EXPECT_EQ(first, w->Handle());
    w->MinWindow();  // a borderless window gets a border while minimised: a new native window
    EXPECT_NE(w->Handle(), first);
    EXPECT_EQ(w->CreatedHandle(), first);
    EXPECT_NE(w->BorderStyle(), ui::TFormBorderStyle::bsNone);
    w->SetWindowState(ui::TWindowState::wsNormal);
    EXPECT_EQ(w->BorderStyle(), ui::TFormBorderStyle::bsNone) << "restored: borderless again";
    EXPECT_EQ(w->CreatedHandle(), first);
}

TEST_F(BrowserWindowTest, BubblesLandInTheWorkAreaCorner) {
    // The random value moves the bubble further from the corner in both directions. For a bubble
    // of 300 by 200 in the 1600 by 960 work area, 0 gives left 1296 and top 756, and 4 gives 1292
    // and 752.
    for (int r : {0, 4}) {
        SetBubbleRandomForTests([r] { return r; });
        TfrmSubBrowser* w = Open(ShownSet(TWebRunMode::RMAsPopBubble));
        EXPECT_EQ(w->BoundsRect(), ui::TRect::Bounds(1600 - 300 - 4 - r, 960 - 200 - 4 - r, 300, 200));
        // Parked, a bubble saves its corner place.
        TOpenNewFormSet s = ShownSet(TWebRunMode::RMAsPopBubble);
        // A bubble that is not shown yet saves a place for 626 by 400 instead of 300 by 200: with
        // a random value of 0 that is left 970 and top 556.
        s.bNeedShow = 0;
        TfrmSubBrowser* parked = Open(s);
        EXPECT_EQ(parked->SavedRect(), ui::TRect::Bounds(1600 - 626 - 4 - r, 960 - 400 - 4 - r, 626, 400));
    }
}

TEST_F(BrowserWindowTest, CreationParametersByRunModeAndTrayMode) {
    constexpr std::uint32_t kBubbleEx = 0x08080088u;
    // exSet lists the bits that must be there and exClear those that must not; other bits are not
    // checked. The sub-process and own-taskbar-button rows share run mode and tray mode, so the
    // sub-process flag alone turns the application window into a tool window.
    struct Case {
        const char* name;
        TWebRunMode mode;
        bool subProc;
        int trayMode;
        std::uint32_t exSet, exClear;
        bool popup;
    } cases[] = {
        {"bubble", TWebRunMode::RMAsPopBubble, false, 1, kBubbleEx, ui::WS_EX_CLIENTEDGE, true},
        {"embedded", TWebRunMode::RMSingleProcInc, false, 1, ui::WS_EX_TOOLWINDOW, ui::WS_EX_APPWINDOW, false},
        {"sub-process", TWebRunMode::RMAsAppForm, true, 2, ui::WS_EX_TOOLWINDOW, ui::WS_EX_APPWINDOW, false},
        {"own taskbar button", TWebRunMode::RMAsAppForm, false, 2, ui::WS_EX_APPWINDOW, ui::WS_EX_TOOLWINDOW, false},
        {"plain", TWebRunMode::RMAsAppForm, false, 1, 0, ui::WS_EX_TOOLWINDOW | ui::WS_EX_APPWINDOW, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetPortico().ControlParams.bInSubProc = c.subProc;
        GetPortico().ControlParams.iTaskbarICOMode = c.trayMode;
        TfrmSubBrowser* w = Open(ShownSet(c.mode));
        // The first native window is made while the run mode is still the plain one.
        EXPECT_EQ(w->ExStyle() & kBubbleEx & ~ui::WS_EX_TOOLWINDOW, 0u);
        // Styles are fixed when the native window is made, so the run mode takes effect in them
        // after a new one is created.
        w->RecreateWnd();
        EXPECT_EQ(w->ExStyle() & c.exSet, c.exSet);
        EXPECT_EQ(w->ExStyle() & c.exClear, 0u);
        // The popup style has two sources: the bubble mode and a borderless frame. Either one is
        // enough.
        EXPECT_EQ((w->Style() & ui::WS_POPUP) != 0, c.popup || w->BorderStyle() == ui::TFormBorderStyle::bsNone);
        delete w;
    }
}

TEST_F(BrowserWindowTest, TheMainWindowsTrayIconByTrayMode) {
    GetPortico().ControlParams.iTaskbarICOMode = 0;
    GetPortico().ControlParams.sGlobalTitle = "App";
    TfrmSubBrowser* w = MainWindow();
    ASSERT_NE(w->TrayIcon(), nullptr);
    EXPECT_TRUE(w->TrayIcon()->Visible());
    EXPECT_EQ(tray.back(), "balloon:欢迎使用App");
    // The second main window needs a fresh application. The log is cleared after the reset, so
    // nothing written during it counts for the next mode.
    ui::ResetApplicationForTests();
    tray.clear();

    GetPortico().ControlParams.iTaskbarICOMode = 3;
    w = MainWindow();
    // In mode 3 the icon exists from the start but stays hidden with Tag 100. Minimising to the
    // tray shows it, sets Tag to 0 and puts up a balloon.
    ASSERT_NE(w->TrayIcon(), nullptr);
    EXPECT_FALSE(w->TrayIcon()->Visible());
    EXPECT_EQ(w->TrayIcon()->Tag, 100);
    EXPECT_TRUE(w->MinimizeToTray());
    EXPECT_TRUE(w->TrayIcon()->Visible());
    EXPECT_EQ(w->TrayIcon()->Tag, 0);
    EXPECT_NE(tray.back().find("已最小化到托盘继续为您服务！"), std::string::npos);
    EXPECT_TRUE(ui::Application().Minimized());
}

TEST_F(BrowserWindowTest, CaptionButtonsByCode) {
    // Each code gives the visibility of close, maximise and minimise. The unlisted code 9 acts
    // like 0 and shows all three.
    struct Case {
        int code;
        bool close, max, min;
    } cases[] = {{0, true, true, true}, {1, false, false, false}, {2, true, true, false},
                 {3, true, false, true}, {4, false, true, true},  {5, true, false, false}, {9, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TOpenNewFormSet s = ShownSet();
        s.bHideActionButton = c.code;
        TfrmSubBrowser* w = Open(s);
        w->LayoutCaptionButtons();
        EXPECT_EQ(w->btnClose->Visible(), c.close);
        EXPECT_EQ(w->btnMax->Visible(), c.max);
        EXPECT_FALSE(w->btnResize->Visible()) << "not maximised";
        EXPECT_EQ(w->btnMin->Visible(), c.min);
        // In a window 300 wide, close sits at 274 and maximise at 251, even when close is hidden
        // (code 4). Minimise is at 228, except for code 3: maximise is hidden there and minimise
        // moves into its place at 251.
        EXPECT_EQ(w->btnClose->Left(), 300 - 18 - 8);
        EXPECT_EQ(w->btnMax->Left(), 300 - 18 - 8 - 18 - 5);
        EXPECT_EQ(w->btnMin->Left(), c.code == 3 ? w->btnMax->Left() : w->btnMax->Left() - 18 - 5);
        // When maximised, btnResize replaces btnMax. Codes that hide the maximise button have
        // nothing to swap, so they skip this part.
        if (c.max) {
            w->SetWindowState(ui::TWindowState::wsMaximized);
            w->LayoutCaptionButtons();
            EXPECT_TRUE(w->btnResize->Visible());
            EXPECT_FALSE(w->btnMax->Visible());
        }
        delete w;
    }
}

TEST_F(BrowserWindowTest, HitTestOfTheBorderlessFrame) {
    TfrmSubBrowser* w = Open(ShownSet());
    w->SetBounds(-400, -100, 300, 200);  // on a monitor left of and above the primary one
    // Packs a screen point as the message carries it, in two 16-bit halves. A coordinate of -400
    // travels as 65136, so the window must read the halves as signed numbers or it would miss the
    // point on such a monitor.
    auto at = [](int x, int y) {
        return static_cast<LPARAM>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) | static_cast<std::uint32_t>(x & 0xFFFF));
    };
    // The window covers x from -400 to -101 and y from -100 to 99. The grip on the left and top is
    // six pixels deep: -395 still counts as the edge, while -394, -94 is already inside. Corners
    // win over the edges they belong to.
    struct Case {
        int x, y, code;
    } cases[] = {{-400, -100, ui::HTTOPLEFT},     {-101, -100, ui::HTTOPRIGHT}, {-400, 99, ui::HTBOTTOMLEFT},
                 {-101, 99, ui::HTBOTTOMRIGHT},   {-101, 0, ui::HTRIGHT},      {-250, 99, ui::HTBOTTOM},
                 {-395, 0, ui::HTLEFT},           {-250, -95, ui::HTTOP},      {-250, 0, ui::HTCLIENT},
                 {-394, -94, ui::HTCLIENT}};
    for (const Case& c : cases) {
        EXPECT_EQ(platform::SendMessage(w->Handle(), platform::WM_NCHITTEST, 0, at(c.x, c.y)), c.code) << c.x << "," << c.y;
    }
    // A fixed window reports nowhere even at its corner, so it offers no edge to resize by.
    w->FbFixed = true;
    EXPECT_EQ(platform::SendMessage(w->Handle(), platform::WM_NCHITTEST, 0, at(-400, -100)), ui::HTNOWHERE);
}

TEST_F(BrowserWindowTest, AMaximisedWindowFitsTheWorkArea) {
    TOpenNewFormSet s = ShownSet();
    TfrmSubBrowser* w = Open(s);
    w->SetWindowState(ui::TWindowState::wsMaximized);
    // The final size is checked after messages have run, because fitting to the work area works
    // through WM_FIT_WORK_AREA.
    Pump(100);
    EXPECT_EQ(w->BoundsRect(), ui::TRect::Bounds(0, 0, 1600 - 1, 960)) << "one pixel narrower with a head bar";
    s.bHideHeadBar = 1;
    TfrmSubBrowser* bare = Open(s);
    bare->SetWindowState(ui::TWindowState::wsMaximized);
    Pump(100);
    EXPECT_EQ(bare->BoundsRect(), ui::TRect::Bounds(0, 0, 1600, 960));
}

TEST_F(BrowserWindowTest, AWindowClosedWhileItFitsTheWorkAreaIsFreedAndLeftAlone) {
    // The fitting lets the pending messages run; a close among them frees the window.
    for (WPARAM pass : {1, 2}) {
        SCOPED_TRACE(pass);
        TfrmSubBrowser* w = Open(ShownSet());
        w->SetWindowState(ui::TWindowState::wsMaximized);
        // Taken while the window is alive; after the messages below w may not be used again.
        const HWND h = w->Handle();
        // The close is posted, not sent, so it is still waiting when the fit starts and gets
        // handled in the middle of it.
        platform::PostMessage(h, platform::WM_CLOSE, 1, 1);
        platform::SendMessage(h, WM_FIT_WORK_AREA, pass, pass);
        EXPECT_EQ(ui::TForm::FromHandle(h), nullptr);
        // Runs what is left in the queue, to show that nothing queued for the freed window brings
        // it back or touches it.
        Pump();
        EXPECT_EQ(ui::TForm::FromHandle(h), nullptr);
    }
}

TEST_F(BrowserWindowTest, CloseRules) {
    // Stays is the outcome with no effect at all: not freed, not ended and not minimised.
    enum Outcome { Closed, Stays, ToTray, Ends };
    // Without a question, mode 1 ends the application and modes 0 and 3 go to the tray. With a
    // question, OK ends it in both modes asked here, and cancel falls back to staying open in mode
    // 1 or to the tray in mode 0. A window that isn't the main one closes without asking, even
    // when asking is on.
    struct Case {
        const char* name;
        bool main;
        int trayMode;
        bool ask;
        int answer;
        Outcome outcome;
    } cases[] = {
        {"other window", false, 0, true, platform::IDOK, Closed},
        {"main, mode 1", true, 1, false, platform::IDOK, Ends},
        {"main, mode 0", true, 0, false, platform::IDOK, ToTray},
        {"main, mode 3", true, 3, false, platform::IDOK, ToTray},
        {"main, mode 1, asked, OK", true, 1, true, platform::IDOK, Ends},
        {"main, mode 1, asked, cancel", true, 1, true, platform::IDCANCEL, Stays},
        {"main, mode 0, asked, OK", true, 0, true, platform::IDOK, Ends},
        {"main, mode 0, asked, cancel", true, 0, true, platform::IDCANCEL, ToTray},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a fresh application, no ends and no boxes, so the minimised state
        // or a count from the last case can't leak in.
        ui::ResetApplicationForTests();
        ends = 0;
        boxes.clear();
        answers = {c.answer};
        GetPortico().ControlParams.iTaskbarICOMode = c.trayMode;
        GetPortico().ControlParams.bWhenCloseNeedAsk = c.ask;
        GetPortico().ControlParams.bIsPreRun = true;
        TfrmSubBrowser* w = c.main ? MainWindow() : Open(ShownSet());
        const TOpenNewFormSet set = w->OpenFormSet();
        bool freed = false;
        w->FreeNotification(nullptr);
        // Closed frees the window, so its fate is looked up by handle after the click.
        const HWND h = w->Handle();
        w->btnClose->Click();
        Pump();
        freed = ui::TForm::FromHandle(h) == nullptr;
        EXPECT_EQ(boxes.size(), c.main && c.ask ? 1u : 0u);
        if (!boxes.empty()) EXPECT_EQ(boxes[0], "提示|您确定要退出系统吗？");
        EXPECT_EQ(ends, c.outcome == Ends ? 1 : 0);
        // Ending the application is seen through the counter; the main window itself is still
        // there at this point.
        EXPECT_EQ(freed, c.outcome == Closed);
        EXPECT_EQ(ui::Application().Minimized(), c.outcome == ToTray);
        (void)set;
    }
}

TEST_F(BrowserWindowTest, AWindowWithACallerClosesOnlyWhenAllowed) {
    GetPortico().ControlParams.bIsPreRun = true;
    TOpenNewFormSet s = ShownSet(TWebRunMode::RMSingleProcInc);
    TfrmSubBrowser* w = Open(s);
    // A refused close must leave the very same window behind. The second WM_CLOSE is identical, so
    // the flag alone makes the difference.
    w->FbCanClose = false;
    const HWND h = w->Handle();
    platform::SendMessage(h, platform::WM_CLOSE, 0, 0);
    Pump();
    ASSERT_EQ(ui::TForm::FromHandle(h), w);
    w->FbCanClose = true;
    platform::SendMessage(h, platform::WM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(ui::TForm::FromHandle(h), nullptr);
}

TEST_F(BrowserWindowTest, BubblesCountOnceAndCloseThemselvesWhenNotActive) {
    GetPortico().ControlParams.bIsPreRun = true;
    GetPortico().ControlParams.iTaskbarICOMode = 0;
    TfrmSubBrowser* main = MainWindow();
    TfrmSubBrowser* bubble = Open(ShownSet(TWebRunMode::RMAsPopBubble));
    // Set twice to show that a bubble adds one to FPopBubbleCnt, however often its close time is
    // set. A second count would never be taken back and the tray icon would go on blinking.
    bubble->SetAutoCloseTime(0);
    bubble->SetAutoCloseTime(0);
    EXPECT_EQ(GetPortico().FPopBubbleCnt.load(), 1);
    EXPECT_TRUE(main->tmrAutoClose->Enabled());
    EXPECT_EQ(main->tmrAutoClose->Interval(), 500u);
    // The main window's timer blinks the tray icon while a bubble is open, and never closes it.
    tray.clear();
    // The handler is called directly, so the test doesn't wait 500 ms for each tick. Two ticks
    // make one full blink: the empty icon, then the real one.
    main->tmrAutoClose->OnTimer(main->tmrAutoClose);
    main->tmrAutoClose->OnTimer(main->tmrAutoClose);
    EXPECT_EQ(tray, (std::vector<std::string>{"empty", "icon"}));
    EXPECT_EQ(ends, 0);

    bubble->SetAutoCloseTime(50);
    EXPECT_EQ(bubble->tmrAutoClose->Interval(), 50u);
    // Moves the focus off the bubble, since an active one would not close itself. From here its
    // real 50 ms timer does the work.
    main->SetFocus();
    const HWND h = bubble->Handle();
    EXPECT_TRUE(windows_test::PumpUntil([&] { return ui::TForm::FromHandle(h) == nullptr; }, 3000));
    EXPECT_EQ(GetPortico().FPopBubbleCnt.load(), 0);
    // The main window's own timer may have blinked while messages were pumped; those entries are
    // dropped before the last check.
    tray.clear();
    main->tmrAutoClose->OnTimer(main->tmrAutoClose);
    // The second tick adds nothing: once the icon is back to normal, further ticks leave it alone.
    main->tmrAutoClose->OnTimer(main->tmrAutoClose);
    EXPECT_EQ(tray, (std::vector<std::string>{"icon"})) << "no bubble left: the application icon once";
}

TEST_F(BrowserWindowTest, ABubbleHandsTheFocusBackWithin600ms) {
    auto clock = std::make_shared<platform::ManualClock>(std::chrono::system_clock::now());
    platform::SetClock(clock);
    TfrmSubBrowser* page = Open(ShownSet());
    page->SetFocus();
    ASSERT_EQ(ui::Screen().ActiveForm(), page);
    TfrmSubBrowser* bubble = Open(ShownSet(TWebRunMode::RMAsPopBubble));
    // The bubble remembers which window was active when it opened, and hands the focus back to
    // that one.
    EXPECT_EQ(bubble->FcurActiveWnd, page->Handle());
    EXPECT_EQ(ui::Screen().ActiveForm(), page) << "shown at once: the page keeps the keyboard";
    // The clock stands still after the bubble opens, so the attempts fall at 599 ms and 600 ms
    // exactly: the first goes back to the page, the second stays with the bubble.
    clock->Advance(599);
    bubble->SetFocus();
    EXPECT_EQ(ui::Screen().ActiveForm(), page);
    clock->Advance(1);
    bubble->SetFocus();
    EXPECT_EQ(ui::Screen().ActiveForm(), bubble) << "600 ms later the bubble keeps it";
    // This fixture does not reset the clock in TearDown, so a test that replaces it has to do so
    // itself.
    platform::SetClock(nullptr);
}

TEST_F(BrowserWindowTest, AnEmbeddedWindowTalksToItsCallerInAnotherProcess) {
    // The caller: a window in another process that answers WM_QUERY_POPOUT with 1 and reports
    // what it gets.
    windows_test::Peer caller = windows_test::StartPeer([](const windows_test::Peer& parent) {
        platform::WindowParams wp;
        wp.className = "CallerWindow";
        const HWND h = platform::CreateWindow(wp, [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
            if (msg == WM_QUERY_POPOUT) return 1;
            if (msg == WM_CALLER_COMMAND || msg == ui::WM_NCACTIVATE)
                parent.Send(std::to_string(msg) + ":" + std::to_string(wParam));
            return 0;
        });
        // The handle goes over as the first text message, before any reports, and the parent reads
        // it first.
        parent.Send(std::to_string(h));
        // The condition is never true, so the peer answers messages for up to 8 seconds and then
        // ends by itself if nobody stops it sooner.
        windows_test::PumpUntil([] { return false; }, 8000);
        return 0;
    });
    const HWND callerHandle = static_cast<HWND>(std::stoul(caller.Receive()));
    auto clock = std::make_shared<platform::ManualClock>(std::chrono::system_clock::now());
    platform::SetClock(clock);
    TOpenNewFormSet s = ShownSet(TWebRunMode::RMSingleProcInc);
    // The caller must be known before Open, because the question whether this is a pop-out is
    // asked and answered while the window opens.
    s.CallerHd = callerHandle;
    TfrmSubBrowser* w = Open(s);
    EXPECT_TRUE(w->FbSelfIsPopoutForm) << "the caller's answer 1 makes the window a pop-out";

    platform::SendMessage(w->Handle(), ui::WM_NCACTIVATE, 1, 0);
    // The activation message is passed on to the caller with its wParam, here 1; the peer sends
    // both back as text.
    EXPECT_EQ(caller.Receive(), std::to_string(ui::WM_NCACTIVATE) + ":1");
    EXPECT_EQ(platform::SendMessage(w->Handle(), ui::WM_MOUSEACTIVATE, 0, 0), 3);

    // Embedded (the run mode), active, and the application activated: the caller hears command 4.
    clock->Advance(1000);
    w->SetFocus();
    w->ApplicationActivate();
    platform::SetClock(nullptr);
    EXPECT_EQ(caller.Receive(), std::to_string(WM_CALLER_COMMAND) + ":4");
    // Stops the peer now instead of letting it run out its 8 seconds.
    caller.Kill();
}

}  // namespace
