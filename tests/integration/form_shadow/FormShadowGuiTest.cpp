// A window's drop shadow on a real screen: drawn around the window where a compositing manager
// runs, letting clicks through to the window below, hidden with the window, and never shown
// without a compositing manager (its transparent pixels would be black).
#include <gtest/gtest.h>

#include <cstdlib>
#include <iomanip>
#include <sstream>

#include "Hostcore/forms/FormShadow.h"
#include "integration/ui/ClickForm.h"
#include "integration/ui/DesktopPrograms.h"
#include "platform/ui/Application.h"
#include "platform/ui/Presenter.h"
#include "unit/windows/WindowTestSupport.h"

namespace {

using desktop_test::ClickForm;
using desktop_test::ScreenPixel;
using desktop_test::XdoTool;
using windows_test::PumpUntil;

constexpr std::uint32_t kRed = 0xFF0000;

std::string Hex(std::uint32_t v) {
    std::ostringstream s;
    s << std::hex << std::setw(6) << std::setfill('0') << v;
    return s.str();
}

// Red darkened by a shadow over it: less red, still no green or blue.
bool ShadedRed(std::uint32_t p) {
    const std::uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r < 230 && r > 20 && g < 8 && b < 8;
}

class FormShadowGui : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under Xvfb)";
        ASSERT_TRUE(ui::InitPresenter());
        below = ui::Application().CreateForm<ClickForm>();
        below->SetBorderStyle(ui::TFormBorderStyle::bsNone);
        below->SetColor(0x0000FF);  // red
        below->SetBounds(100, 100, 600, 500);
        below->Show();
        ASSERT_TRUE(PumpUntil([] { return ScreenPixel(150, 150) == kRed; })) << Hex(ScreenPixel(150, 150));
        form = new ui::TForm(&ui::Application());
        form->SetBorderStyle(ui::TFormBorderStyle::bsNone);
        form->SetColor(0xFFFFFF);
        form->SetBounds(300, 250, 200, 150);
        form->Show();
        ASSERT_TRUE(PumpUntil([] { return ScreenPixel(400, 325) == 0xFFFFFFu; })) << Hex(ScreenPixel(400, 325));
        shadow = new TFormShadow(&ui::Application());
    }

    void TearDown() override { ui::ResetApplicationForTests(); }

    // Switches the shadow on and checks it on the screen: one pixel outside the window on each
    // side the red below is shaded, far out it is not; it lies below the window (the window's
    // new colour shows, not the snapshot's old one); a click on a shaded pixel reaches the
    // window below.
    void ShadowAroundTheWindowLetsClicksThrough() {
        shadow->SetParentForm(form);
        shadow->SetActive(true);
        const int sides[][2] = {{299, 325}, {500, 325}, {400, 249}, {400, 400}};
        ASSERT_TRUE(PumpUntil([&] {
            for (const auto& p : sides)
                if (!ShadedRed(ScreenPixel(p[0], p[1]))) return false;
            return true;
        })) << Hex(ScreenPixel(299, 325)) << " " << Hex(ScreenPixel(500, 325)) << " " << Hex(ScreenPixel(400, 249))
            << " " << Hex(ScreenPixel(400, 400));
        EXPECT_EQ(ScreenPixel(250, 325), kRed);
        EXPECT_EQ(shadow->BoundsRect(), ui::TRect::Bounds(284, 234, 232, 182));
        PumpUntil([] { return false; }, 500);  // the snapshot is in the shadow by now
        form->SetColor(0x00FF00);
        EXPECT_TRUE(PumpUntil([] { return ScreenPixel(400, 325) == 0x00FF00u; })) << Hex(ScreenPixel(400, 325));

        ASSERT_TRUE(ShadedRed(ScreenPixel(299, 325))) << "the shadow is over the click point";
        ASSERT_EQ(XdoTool({"mousemove", "299", "325", "click", "1"}), 0);
        EXPECT_TRUE(PumpUntil([&] { return below->clicks > 0; }, 3000));
        EXPECT_EQ(below->clicks, 1);
    }

    ClickForm* below = nullptr;
    ui::TForm* form = nullptr;
    TFormShadow* shadow = nullptr;
};

TEST_F(FormShadowGui, DrawnAroundTheWindowItLetsClicksThroughAndGoesWithTheWindow) {
    desktop_test::TProgram compositor({"xcompmgr"});
    ASSERT_TRUE(PumpUntil([] { return ui::Screen().Composited(); }));
    ShadowAroundTheWindowLetsClicksThrough();
    if (HasFatalFailure()) return;

    // It follows a move.
    form->SetBounds(340, 280, 200, 150);
    EXPECT_TRUE(PumpUntil([] { return ShadedRed(ScreenPixel(339, 355)) && ScreenPixel(299, 325) == kRed; }))
        << Hex(ScreenPixel(339, 355)) << " " << Hex(ScreenPixel(299, 325));

    form->Hide();
    EXPECT_FALSE(shadow->Visible());
    EXPECT_TRUE(PumpUntil([] { return ScreenPixel(339, 355) == kRed && ScreenPixel(440, 355) == kRed; }))
        << Hex(ScreenPixel(339, 355));
    form->Show();
    EXPECT_TRUE(PumpUntil([] { return ShadedRed(ScreenPixel(339, 355)) && ScreenPixel(440, 355) == 0x00FF00u; }))
        << Hex(ScreenPixel(339, 355)) << " " << Hex(ScreenPixel(440, 355));
}

// A window manager frames and stacks the windows it manages: the shadow stays out of its hands,
// below the window's frame, and no frame of its own takes the clicks it lets through.
TEST_F(FormShadowGui, UnderAWindowManagerItStaysBelowTheWindowAndLetsClicksThrough) {
    desktop_test::TProgram wm;
    ASSERT_TRUE(desktop_test::StartWindowManager(wm));
    desktop_test::TProgram compositor({"xcompmgr"});
    ASSERT_TRUE(PumpUntil([] { return ui::Screen().Composited(); }));
    // Managed now: shown again, so that the window manager frames them.
    below->Hide();
    form->Hide();
    below->Show();
    form->Show();
    ASSERT_TRUE(PumpUntil([] { return ScreenPixel(400, 325) == 0xFFFFFFu && ScreenPixel(150, 150) == kRed; }));
    ShadowAroundTheWindowLetsClicksThrough();
}

TEST_F(FormShadowGui, WithoutACompositingManagerNoShadowIsShown) {
    ASSERT_FALSE(ui::Screen().Composited());
    shadow->SetParentForm(form);
    shadow->SetActive(true);
    PumpUntil([] { return false; }, 800);
    EXPECT_TRUE(shadow->Active());
    EXPECT_FALSE(shadow->Visible());
    EXPECT_EQ(ScreenPixel(299, 325), kRed) << "no black frame around the window";
    EXPECT_EQ(ScreenPixel(400, 249), kRed);
}

}  // namespace
