// The shadow following a form headless (the model), the timers driven by an injected clock.
#include "Hostcore/forms/FormShadow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Hostcore/forms/FormMessages.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "platform/ui/Application.h"

namespace {

using ui::TRect;

// Each test starts with the form shown at (100,100), 300x200, and a shadow that exists but is
// neither attached nor active. Time stands still unless a test calls Advance, so delays can be
// checked to the millisecond.
class FormShadowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ResetApplicationForTests();
        ui::Screen().SetMetricsForTests(TRect{0, 0, 1600, 1000}, TRect{0, 0, 1600, 960});
        clock = std::make_shared<platform::ManualClock>(std::chrono::system_clock::now());
        // Installed before the form and the shadow are made, so that the timers they start run on
        // this clock.
        platform::SetClock(clock);
        form = new ui::TForm(nullptr);
        form->SetBorderStyle(ui::TFormBorderStyle::bsNone);
        // A colour keeps red in its low byte, a bitmap pixel keeps blue there. 0x336699 is red
        // 0x99, green 0x66, blue 0x33, so an opaque snapshot pixel reads 0xFF996633.
        form->SetColor(0x336699);
        form->SetBounds(100, 100, 300, 200);
        form->Show();
        shadow = std::make_unique<TFormShadow>(nullptr);
    }
    void TearDown() override {
        // The shadow goes first, while the form it may still be attached to is alive. A test that
        // frees the form itself sets the pointer to null, which makes the delete below harmless.
        shadow.reset();
        delete form;
        platform::SetClock(nullptr);
        ui::Screen().SetMetricsForTests({}, {});
        ui::ResetApplicationForTests();
    }

    // Moving the clock runs nothing by itself; due timers act when the messages are processed.
    // Advance(0) therefore just empties the queue.
    void Advance(int ms) {
        clock->Advance(ms);
        ui::Application().ProcessMessages();
    }
    // Attached and switched on, built after 200 ms and painted 200 ms later.
    void Start() {
        shadow->SetParentForm(form);
        shadow->SetActive(true);
        Advance(200);
        Advance(200);
    }
    bool Shown() const { return shadow->Visible() && shadow->Width() > 0 && shadow->Height() > 0; }
    // 16 pixels larger on every side.
    TRect Around() const { return TRect::Bounds(form->Left() - 16, form->Top() - 16, form->Width() + 32, form->Height() + 32); }
    // The shadow directly below the form among the windows.
    bool JustBelowTheForm() const {
        // The list runs from the topmost window down, so the entry after the form is the one below
        // it. The second check keeps the last entry from being followed past the end.
        const auto& forms = ui::Screen().Forms();
        auto f = std::find(forms.begin(), forms.end(), form);
        return f != forms.end() && f + 1 != forms.end() && *(f + 1) == shadow.get();
    }

    std::shared_ptr<platform::ManualClock> clock;
    ui::TForm* form = nullptr;
    std::unique_ptr<TFormShadow> shadow;
};

// Both delays are 200 ms. The first is tested on either side of its edge, hidden at 199 and shown
// at 200.
TEST_F(FormShadowTest, ShowsTwoHundredMillisecondsAfterActivationBelowTheFormAndPaintsItsSnapshotLater) {
    shadow->SetParentForm(form);
    shadow->SetActive(true);
    Advance(199);
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(shadow->BlendBitmap().Empty()) << "nothing built before the delay";
    Advance(1);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(shadow->BoundsRect(), Around());
    // 300 + 2 * 16 = 332 and 200 + 2 * 16 = 232.
    EXPECT_EQ(shadow->BlendBitmap().Width(), 332);
    EXPECT_EQ(shadow->BlendBitmap().Height(), 232);
    EXPECT_TRUE(JustBelowTheForm());
    EXPECT_EQ(ui::Screen().ActiveForm(), form) << "the shadow never takes the activation";
    // A layered window the pointer passes through.
    const std::uint32_t ex = ui::WS_EX_LAYERED | ui::WS_EX_TRANSPARENT | ui::WS_EX_NOACTIVATE | ui::WS_EX_TOOLWINDOW;
    EXPECT_EQ(shadow->ExStyle() & ex, ex);
    EXPECT_EQ(static_cast<int>(shadow->Perform(platform::WM_NCHITTEST, 0, 0)), ui::HTTRANSPARENT);
    // The frame: clear at the outer corner, shadow in the middle of a band; under the form
    // nothing yet.
    const ui::TBitmap32& b = shadow->BlendBitmap();
    EXPECT_EQ(b.Pixel(0, 0) >> 24, 0u);
    // Column 166 is the middle of 332, and row 15 is the last margin row before the form's area
    // begins at row 16.
    EXPECT_GT(b.Pixel(166, 15) >> 24, 0u);
    EXPECT_EQ(b.Pixel(16 + 5, 16 + 5) >> 24, 0u);
    Advance(200);
    EXPECT_EQ(shadow->BlendBitmap().Pixel(16 + 5, 16 + 5), 0xFF996633u) << "the form's pixels, opaque";
    EXPECT_EQ(shadow->LayeredBitmap().Pixel(16 + 5, 16 + 5), 0xFF996633u) << "and the layered window shows them";
    EXPECT_EQ(shadow->SourceConstantAlpha(), 255);
}

TEST_F(FormShadowTest, AFormWithATransparentColourLendsTheShadowItsOpacity) {
    form->SetAlphaBlend(true, 128);
    Start();
    EXPECT_EQ(shadow->SourceConstantAlpha(), 255) << "opacity alone does not count";
    form->SetTransparentColor(true, 0x00FF00);
    // Resizing makes the shadow take up the form's new settings. The form is now 310 wide, so the
    // layered bitmap is 342.
    form->SetBounds(form->Left(), form->Top(), form->Width() + 10, form->Height());
    EXPECT_EQ(shadow->SourceConstantAlpha(), 128);
    EXPECT_EQ(shadow->LayeredBitmap().Width(), form->Width() + 32);
}

TEST_F(FormShadowTest, FollowsMovesAndSizesShrinkingBeforeTheFormAndGrowingAfterIt) {
    // What the shadow's width is while the form handles its own WM_WINDOWPOSCHANGED, that is
    // after the form has its new size.
    int widthWhileChanged = -1;
    // Hooked in before Start attaches the shadow, so the shadow's own handling lies around this
    // procedure and the width is read from inside it.
    auto own = form->WindowProc;
    form->WindowProc = [&](ui::TMessage& m) {
        if (m.Msg == ui::WM_WINDOWPOSCHANGED) widthWhileChanged = shadow->Width();
        own(m);
    };
    Start();
    struct Case {
        const char* name;
        int dx, dy, dw, dh;
        bool frameAlreadyNew;
    };
    // The cases build on each other. "grow" takes the form from 300 to 340 wide while the shadow
    // still has 332, and it reaches 372 afterwards. "shrink" goes back to 300, and the shadow
    // already has 332 when the form handles the message. In "narrower, taller" the width alone is
    // measured: 260 + 32 = 292.
    const Case cases[] = {
        {"move", 50, 20, 0, 0, true},
        {"grow", 0, 0, 40, 30, false},
        {"shrink", 0, 0, -40, -30, true},
        {"narrower, taller", -10, 0, -40, 30, true},
        {"move and grow", -30, 15, 10, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int oldShadowWidth = shadow->Width();
        form->SetBounds(form->Left() + c.dx, form->Top() + c.dy, form->Width() + c.dw, form->Height() + c.dh);
        EXPECT_EQ(widthWhileChanged, c.frameAlreadyNew ? form->Width() + 32 : oldShadowWidth);
        EXPECT_EQ(shadow->BoundsRect(), Around());
        EXPECT_EQ(shadow->BlendBitmap().Width(), form->Width() + 32);
        EXPECT_EQ(shadow->BlendBitmap().Height(), form->Height() + 32);
        EXPECT_TRUE(Shown());
        EXPECT_TRUE(JustBelowTheForm());
    }
    // The snapshot is taken again for the new size.
    Advance(200);
    EXPECT_EQ(shadow->BlendBitmap().Pixel(16 + form->Width() - 1, 16 + form->Height() - 1), 0xFF996633u);
    // Detach first, then put the form's own procedure back. The lambda refers to locals of this
    // test and must not stay on the form when they are gone.
    shadow->SetParentForm(nullptr);
    form->WindowProc = own;
}

TEST_F(FormShadowTest, HidesWithTheFormsStateAndVisibilityAndShowsAgainWhenItReturns) {
    Start();
    const TRect normal = form->BoundsRect();
    struct Step {
        const char* name;
        std::function<void()> act;
        bool shown;
    };
    // The steps run in order, each from the state the last one left. Time isn't advanced between
    // them, so the shadow must hide and return within the form's own call, without the activation
    // delay.
    const Step steps[] = {
        {"maximised", [&] { form->SetWindowState(ui::TWindowState::wsMaximized); }, false},
        {"restored", [&] { form->SetWindowState(ui::TWindowState::wsNormal); }, true},
        {"minimised", [&] { form->SetWindowState(ui::TWindowState::wsMinimized); }, false},
        {"restored again", [&] { form->SetWindowState(ui::TWindowState::wsNormal); }, true},
        {"form hidden", [&] { form->Hide(); }, false},
        {"form shown", [&] { form->Show(); }, true},
        {"shadow off", [&] { shadow->SetActive(false); }, false},
        {"moved while off", [&] { form->SetBounds(400, 300, 300, 200); }, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(shadow->Visible(), s.shown);
        if (s.shown) {
            EXPECT_EQ(form->BoundsRect(), normal);
            EXPECT_EQ(shadow->BoundsRect(), Around());
        }
    }
}

TEST_F(FormShadowTest, SwitchedOffAndOnWithinTheDelayItWaitsTheNewDelay) {
    Start();
    shadow->SetActive(false);
    EXPECT_FALSE(shadow->Visible()) << "hidden at once";
    Advance(100);
    // Switched on at 100 ms, the shadow is due at 300. At 250 it is still hidden, although more
    // than 200 ms have passed since it was switched off.
    shadow->SetActive(true);
    Advance(150);
    EXPECT_FALSE(shadow->Visible()) << "the old delay does not count";
    Advance(50);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(shadow->BoundsRect(), Around());
}

TEST_F(FormShadowTest, TheResetMessagePlacesAndShowsTheShadowAtOnce) {
    Start();
    shadow->SetActive(false);
    form->SetBounds(500, 400, 300, 200);
    ASSERT_FALSE(shadow->Visible());
    // The message is posted, so nothing happens until Advance(0) delivers it with the clock
    // unchanged. It brings the shadow back although SetActive(false) was the last switch.
    platform::PostMessage(shadow->Handle(), WM_RESET_SHADOW, 0, 0);
    Advance(0);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(shadow->BoundsRect(), Around());
}

TEST_F(FormShadowTest, TheWatchdogHidesTheShadowOfAWindowGoneWithoutAWordButNotOfAWindowMadeAnew) {
    Start();
    // Made anew (a border change): the window's destruction hides the shadow, the browser window
    // then asks for it again; the new window is alive.
    form->RecreateWnd();
    EXPECT_FALSE(shadow->Visible());
    shadow->ResetShadow();
    // Long enough for a watchdog check, which must find the new window and leave the shadow alone.
    Advance(5000);
    EXPECT_TRUE(Shown());
    // Hidden behind the form's back: seen within five seconds.
    platform::ShowWindow(form->Handle(), platform::SW_HIDE);
    // The form gets no call of its own here, so the periodic check has to notice. It falls exactly
    // 5000 ms after the hiding.
    Advance(4999);
    EXPECT_TRUE(shadow->Visible());
    Advance(1);
    EXPECT_FALSE(shadow->Visible());
}

TEST_F(FormShadowTest, AFreedOrDetachedFormLeavesNoProcedureBehind) {
    Start();
    // Detached: the form's messages no longer reach the shadow.
    shadow->SetParentForm(nullptr);
    const TRect before = shadow->BoundsRect();
    form->SetBounds(600, 500, 300, 200);
    EXPECT_EQ(shadow->BoundsRect(), before);
    // Attached again and the form freed: hidden, and nothing left pointing at the form.
    shadow->SetParentForm(form);
    Advance(400);
    ASSERT_TRUE(shadow->Visible());
    delete form;
    form = nullptr;
    EXPECT_FALSE(shadow->Visible());
    EXPECT_EQ(shadow->ParentForm(), nullptr);
    shadow->SetActive(false);
    shadow->SetActive(true);
    // Outlasts both the 200 ms delay and the five-second watchdog, so a timer that still used the
    // freed form would run here.
    Advance(6000);
    EXPECT_FALSE(shadow->Visible());
}

}  // namespace
