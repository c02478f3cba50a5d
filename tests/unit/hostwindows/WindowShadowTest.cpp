// A browser window's drop shadow through the window's shadow seam, headless.
#include <gtest/gtest.h>

#include <memory>

#include "Hostcore/forms/FormShadow.h"
#include "Hostcore/forms/WindowDecorations.h"
#include "platform/Clock.h"
#include "unit/hostwindows/WindowsFixture.h"

namespace {

// The shadow window following `w`, or nullptr.
TFormShadow* ShadowOf(TMainForm* w) {
    for (ui::TForm* f : ui::Screen().Forms())
        if (auto* s = dynamic_cast<TFormShadow*>(f); s && s->ParentForm() == w) return s;
    return nullptr;
}

TEST_F(WindowsTest, AShownWindowGetsAShadowThatLeavesWithItsBorderAndABubbleGetsNone) {
    auto clock = std::make_shared<platform::ManualClock>(std::chrono::system_clock::now());
    platform::SetClock(clock);
    auto advance = [&](int ms) {
        clock->Advance(ms);
        ui::Application().ProcessMessages();
    };
    TfrmSubBrowser* w = Open(ShownSet());
    TFormShadow* shadow = ShadowOf(w);
    ASSERT_NE(shadow, nullptr);
    EXPECT_FALSE(shadow->Active()) << "switched on 200 ms after the show";
    advance(200);
    EXPECT_TRUE(shadow->Active());
    EXPECT_TRUE(shadow->Visible());
    EXPECT_EQ(shadow->BoundsRect(), ui::TRect::Bounds(w->Left() - 16, w->Top() - 16, w->Width() + 32, w->Height() + 32));
    // Minimised through a sizeable border the shadow goes off; back without a border, on again.
    w->MinWindow();
    EXPECT_FALSE(shadow->Visible());
    EXPECT_FALSE(shadow->Active());
    w->SetWindowState(ui::TWindowState::wsNormal);
    advance(0);
    EXPECT_EQ(w->BorderStyle(), ui::TFormBorderStyle::bsNone);
    EXPECT_TRUE(shadow->Visible()) << "the reset message shows it at once";
    advance(200);
    EXPECT_TRUE(shadow->Active());
    EXPECT_EQ(shadow->BoundsRect(), ui::TRect::Bounds(w->Left() - 16, w->Top() - 16, w->Width() + 32, w->Height() + 32));

    TfrmSubBrowser* bubble = Open(ShownSet(TWebRunMode::RMAsPopBubble));
    EXPECT_EQ(ShadowOf(bubble), nullptr);
    delete bubble;
    delete w;
    for (ui::TForm* f : ui::Screen().Forms()) EXPECT_EQ(dynamic_cast<TFormShadow*>(f), nullptr) << "the shadow goes with its window";
    platform::SetClock(nullptr);
}

}  // namespace
