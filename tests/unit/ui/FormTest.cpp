/*
 * Checks forms through their messages, bounds, styles and place on the screen, from creation to
 * closing. ProbeForm records what passes through it, and the tests compare that record with the
 * state the form reports. Modal and loop tests set a timer before they enter the loop, because
 * nothing after the call runs until the loop has ended. Application and Screen are shared, so each
 * test starts with fixed screen metrics and resets the application afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Messages.h"
#include "platform/Timers.h"
#include "platform/Window.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/StdControls.h"
#include "unit/windows/WindowTestSupport.h"

using namespace ui;
using windows_test::PumpUntil;

namespace {

class UiTest : public ::testing::Test {
protected:
    // The work area is 40 pixels lower than the screen (728 against 768), so a result shows which
    // of the two was used.
    void SetUp() override { Screen().SetMetricsForTests(TRect::Bounds(0, 0, 1024, 768), TRect::Bounds(0, 0, 1024, 728)); }
    void TearDown() override { ResetApplicationForTests(); }
};

// A form that records what reaches its procedure and how often it was asked for its parameters.
class ProbeForm : public TForm {
public:
    explicit ProbeForm(TComponent* owner) : TForm(owner) {}
    // This name is also the window class that platform::GetClassName returns.
    std::string ClassName() const override { return "TProbeForm"; }
    // Goes up by one each time the native window is created, which makes a re-creation countable.
    int createParamsCalls = 0;
    std::vector<UINT> messages;
    std::vector<WPARAM> sizeKinds;

protected:
    void CreateParams(TCreateParams& p) override {
        TForm::CreateParams(p);
        ++createParamsCalls;
    }
    void WndProc(TMessage& m) override {
        // Recorded before the message is passed on, so messages sent while it is being handled
        // come after it in the list.
        messages.push_back(m.Msg);
        if (m.Msg == WM_SIZE) sizeKinds.push_back(m.WParam);
        TForm::WndProc(m);
    }
};

}  // namespace

TEST_F(UiTest, BoundsAndWindowStates) {
    auto* f = Application().CreateForm<ProbeForm>();
    f->SetBounds(10, 20, 300, 200);
    EXPECT_EQ(f->BoundsRect(), TRect::Bounds(10, 20, 300, 200));
    // ASSERT, because the next lines index into the list.
    ASSERT_GE(f->messages.size(), 4u);
    EXPECT_EQ(f->messages[0], UINT(WM_WINDOWPOSCHANGING));
    EXPECT_EQ(f->messages[1], UINT(WM_WINDOWPOSCHANGED));

    f->SetWindowState(TWindowState::wsMaximized);
    EXPECT_EQ(f->BoundsRect(), TRect::Bounds(0, 0, 1024, 728));  // the work area
    // Going from maximized through minimized to normal must bring back the bounds from before the
    // maximizing, not those of the work area.
    f->SetWindowState(TWindowState::wsMinimized);
    f->SetWindowState(TWindowState::wsNormal);
    EXPECT_EQ(f->BoundsRect(), TRect::Bounds(10, 20, 300, 200));
    EXPECT_EQ(f->sizeKinds.back(), WPARAM(SIZE_RESTORED));
    EXPECT_NE(std::find(f->sizeKinds.begin(), f->sizeKinds.end(), WPARAM(SIZE_MAXIMIZED)), f->sizeKinds.end());
    EXPECT_NE(std::find(f->sizeKinds.begin(), f->sizeKinds.end(), WPARAM(SIZE_MINIMIZED)), f->sizeKinds.end());

    // The limit applies to the next SetBounds: 50 is raised to 200.
    f->Constraints_MinWidth = 200;
    f->SetBounds(0, 0, 50, 50);
    EXPECT_EQ(f->Width(), 200);
}

TEST_F(UiTest, ShowingCentresAndRecordsVisibilityInTheWindowTable) {
    auto* f = Application().CreateForm<ProbeForm>();
    f->SetBounds(0, 0, 400, 300);
    f->SetPosition(TPosition::poScreenCenter);
    int shows = 0;
    f->OnShow = [&](TComponent*) { ++shows; };
    f->Show();
    // Left is (1024 - 400) / 2 = 312 and top (728 - 300) / 2 = 214; the full screen height would
    // give 234.
    EXPECT_EQ(f->Left(), (1024 - 400) / 2);
    EXPECT_EQ(f->Top(), (728 - 300) / 2);
    EXPECT_TRUE(platform::IsWindowVisible(f->Handle()));
    EXPECT_EQ(platform::GetClassName(f->Handle()), "TProbeForm");
    EXPECT_TRUE(f->Active());
    f->Hide();
    f->Show();
    EXPECT_EQ(shows, 2);  // every show
    EXPECT_FALSE(platform::IsWindowVisible(0));
}

TEST_F(UiTest, BorderStyleChangeRecreatesTheNativeWindow) {
    auto* f = Application().CreateForm<ProbeForm>();
    f->SetBorderStyle(TFormBorderStyle::bsNone);
    f->Show();
    HWND first = f->Handle();
    int asked = f->createParamsCalls;
    EXPECT_EQ(f->Style() & WS_POPUP, WS_POPUP);
    // A new border style needs a new native window. The form object stays the same, but its old
    // handle is dead and no longer leads to it, so callers must ask for Handle again.
    f->SetBorderStyle(TFormBorderStyle::bsSizeable);
    HWND second = f->Handle();
    EXPECT_NE(first, second);
    EXPECT_FALSE(platform::IsWindow(first));
    EXPECT_TRUE(platform::IsWindow(second));
    EXPECT_EQ(f->createParamsCalls, asked + 1);
    EXPECT_EQ(f->Style() & WS_THICKFRAME, WS_THICKFRAME);
    EXPECT_TRUE(platform::IsWindowVisible(second));  // still shown after the re-creation
    EXPECT_EQ(TForm::FromHandle(second), f);
    EXPECT_EQ(TForm::FromHandle(first), nullptr);
}

TEST_F(UiTest, CloseQueryRefusesAndCloseActionsApply) {
    auto* f = Application().CreateForm<ProbeForm>();  // the main form: closing frees it and ends the loop
    auto* g = new ProbeForm(&Application());
    g->Show();
    bool allow = false;
    int closes = 0;
    // The handler reads allow at each call, so the same one refuses first and agrees later.
    g->OnCloseQuery = [&](TComponent*, bool& can) { can = allow; };
    g->OnClose = [&](TComponent*, TCloseAction&) { ++closes; };
    g->Close();
    EXPECT_TRUE(g->Visible());
    EXPECT_EQ(closes, 0);
    allow = true;
    // Posted, not sent, so the form closes only once the loop is pumped.
    platform::PostMessage(g->Handle(), platform::WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !g->Visible(); }));
    EXPECT_EQ(closes, 1);

    // caFree deletes the form from the loop. After that g must not be touched, so the wait looks
    // at the number of forms on the screen instead.
    g->OnClose = [&](TComponent*, TCloseAction& a) { a = TCloseAction::caFree; };
    g->Show();
    g->Close();
    ASSERT_TRUE(PumpUntil([&] { return Screen().Forms().size() == 1; }));  // freed from the loop
    EXPECT_EQ(Screen().Forms().front(), f);
}

TEST_F(UiTest, ModalShowAnswersTheResultItEndedWith) {
    struct Case {
        const char* name;
        std::function<void(TForm*)> end;
        TModalResult expect;
    } cases[] = {
        {"result set", [](TForm* f) { f->SetModalResult(mrOk); }, mrOk},
        {"closed without a result", [](TForm* f) { f->Close(); }, mrNone},
        {"other code", [](TForm* f) { f->SetModalResult(7); }, 7},
    };
    for (auto& c : cases) {
        auto* f = new ProbeForm(&Application());
        // ShowModal does not return until the form ends, so the ending has to come from a timer
        // that fires inside its loop. The timer stops itself first and so acts once.
        platform::SetTimer(0, 0, 10, [&](HWND, std::uintptr_t id) {
            platform::KillTimer(0, id);
            c.end(f);
        });
        EXPECT_EQ(f->ShowModal(), c.expect) << c.name;
        EXPECT_FALSE(f->Visible()) << c.name;
        // The end of a modal show only hides the form; the object still belongs to the test.
        delete f;
    }
}

TEST_F(UiTest, ModalCloseRefusedKeepsTheLoopRunning) {
    auto* f = new ProbeForm(&Application());
    int refusals = 0;
    // The first query counts to 1 and refuses, the second counts to 2 and agrees.
    f->OnCloseQuery = [&](TComponent*, bool& can) { can = ++refusals > 1; };
    // The timer repeats, so the form is asked to end again after the refusal.
    platform::SetTimer(0, 0, 5, [&](HWND, std::uintptr_t) { f->SetModalResult(mrCancel); });
    EXPECT_EQ(f->ShowModal(), mrCancel);
    EXPECT_EQ(refusals, 2);
    delete f;
}

TEST_F(UiTest, PanelsLayOutByAlignment) {
    auto* f = Application().CreateForm<TForm>();
    f->SetBounds(0, 0, 626, 400);
    auto* container = new TPanel(f);
    container->SetParent(f);
    container->SetAlign(TAlign::alClient);
    auto* head = new TPanel(f);
    // Top alignment keeps the control's height and stretches its width, so the height is set by
    // hand.
    head->SetHeight(24);
    head->SetParent(container);
    head->SetAlign(TAlign::alTop);
    auto* view = new TWinControl(f);
    view->SetParent(container);
    view->SetAlign(TAlign::alClient);
    EXPECT_EQ(container->BoundsRect(), TRect::Bounds(0, 0, 626, 400));
    EXPECT_EQ(head->BoundsRect(), TRect::Bounds(0, 0, 626, 24));
    // The view gets what the head leaves: 400 - 24 = 376, and 600 - 24 = 576 after the resize.
    EXPECT_EQ(view->BoundsRect(), TRect::Bounds(0, 24, 626, 376));
    f->SetBounds(0, 0, 800, 600);
    EXPECT_EQ(view->BoundsRect(), TRect::Bounds(0, 24, 800, 576));
    // A hidden control takes no room, and the others are laid out again at once.
    head->Hide();
    EXPECT_EQ(view->BoundsRect(), TRect::Bounds(0, 0, 800, 600));
}

TEST_F(UiTest, ReplacedWindowProcSeesMovesAndChainsOn) {
    auto* f = Application().CreateForm<ProbeForm>();
    // Kept so that the replacement can pass messages on; without that call the form's own
    // procedure would see none of them.
    auto saved = f->WindowProc;
    std::vector<WINDOWPOS> seen;
    f->WindowProc = [&](TMessage& m) {
        // LParam points to a structure that is only good while the message is handled, so it is
        // copied.
        if (m.Msg == WM_WINDOWPOSCHANGED) seen.push_back(*reinterpret_cast<WINDOWPOS*>(m.LParam));
        saved(m);
    };
    f->SetBounds(5, 6, 70, 80);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].x, 5);
    EXPECT_EQ(seen[0].cy, 80);
    EXPECT_NE(std::find(f->messages.begin(), f->messages.end(), UINT(WM_WINDOWPOSCHANGED)), f->messages.end());
    // The replacement refers to locals of this test, while the form lives until TearDown; it must
    // be gone before they are.
    f->WindowProc = saved;
}

TEST_F(UiTest, ZOrderActivationAndApplication) {
    auto* a = Application().CreateForm<ProbeForm>();
    auto* b = new ProbeForm(&Application());
    std::vector<bool> appActivations;
    Application().AddActivateHandler([&](bool on) { appActivations.push_back(on); });
    int aActivated = 0, aDeactivated = 0;
    a->OnActivate = [&](TComponent*) { ++aActivated; };
    a->OnDeactivate = [&](TComponent*) { ++aDeactivated; };
    a->Show();
    b->Show();
    EXPECT_EQ(Screen().ActiveForm(), b);
    // Forms() is in stacking order, with the topmost form first.
    EXPECT_EQ(Screen().Forms().front(), b);
    EXPECT_EQ(aActivated, 1);
    EXPECT_EQ(aDeactivated, 1);
    // The first argument is the window to go below. The flags make the zero position and size be
    // ignored and leave the activation as it is.
    a->SetWindowPos(b->Handle(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(Screen().Forms()[1], a);  // directly below b
    b->SetFormStyle(TFormStyle::fsStayOnTop);
    a->BringToFront();
    EXPECT_EQ(Screen().Forms().front(), b);  // top-most stays above
    // Activation passed from a to b, but that is a change within the program, so the application
    // reported just one activation.
    EXPECT_EQ(appActivations, std::vector<bool>{true});

    Application().Minimize();
    EXPECT_FALSE(a->Visible());
    EXPECT_FALSE(b->Visible());
    Application().Restore();
    EXPECT_TRUE(a->Visible());
    EXPECT_TRUE(b->Visible());
}

TEST_F(UiTest, RunWithoutMainFormReturnsAndTerminateEndsTheLoop) {
    Application().Run();  // no main form: at once
    auto* f = Application().CreateForm<ProbeForm>();
    // Run would otherwise show the main form, and the last check expects it to stay hidden.
    Application().ShowMainForm = false;
    // Set before Run, because with a main form Run returns only when something ends its loop.
    platform::SetTimer(0, 0, 10, [](HWND, std::uintptr_t) { Application().Terminate(); });
    Application().Run();
    EXPECT_TRUE(Application().Terminated());
    EXPECT_FALSE(f->Visible());
}
