#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "integration/ui/ClickForm.h"
#include "integration/ui/DesktopPrograms.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Presenter.h"
#include "unit/windows/WindowTestSupport.h"

using namespace ui;
using desktop_test::ScreenPixel;
using desktop_test::ClickForm;
using desktop_test::XdoTool;
using windows_test::PumpUntil;

namespace {

class LayeredWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under Xvfb)";
        ASSERT_TRUE(InitPresenter());
    }
    void TearDown() override { ResetApplicationForTests(); }
};

}  // namespace

TEST_F(LayeredWindow, ClicksPassThroughAClickThroughLayeredWindow) {
    auto* below = Application().CreateForm<ClickForm>();
    below->SetBorderStyle(TFormBorderStyle::bsNone);
    below->SetColor(0x0000FF);  // red
    below->SetBounds(100, 100, 400, 300);
    below->Show();
    ASSERT_TRUE(PumpUntil([] { return ScreenPixel(150, 120) == 0xFF0000u; }, 5000)) << std::hex << ScreenPixel(150, 120);

    struct Case {
        std::uint32_t exStyle;
        int belowClicks, aboveClicks;
    };
    // A layered window takes the click itself; made transparent as well, it lets it through.
    // Click-through first: its shape must survive the content being shown on its first map;
    // then each kind after the other, as the click that went through activates the window below.
    const Case cases[] = {{WS_EX_LAYERED | WS_EX_TRANSPARENT, 1, 0},
                          {WS_EX_LAYERED, 0, 1},
                          {WS_EX_LAYERED | WS_EX_TRANSPARENT, 1, 0},
                          {WS_EX_LAYERED, 0, 1}};
    for (const auto& c : cases) {
        auto* above = new ClickForm(&Application());
        above->SetBorderStyle(TFormBorderStyle::bsNone);
        above->SetBounds(200, 150, 200, 200);
        above->HandleNeeded();  // the creation parameters set the styles first
        above->SetExStyle(above->ExStyle() | c.exStyle | WS_EX_TOPMOST);
        TBitmap32 blue;
        blue.SetSize(200, 200);
        blue.Fill(0xFF0000, 255);
        above->UpdateLayered(blue, 255);
        above->Show();
        // The layered window is over the click point.
        ASSERT_TRUE(PumpUntil([] { return ScreenPixel(300, 250) == 0x0000FFu; }, 5000)) << std::hex << ScreenPixel(300, 250);
        below->clicks = 0;
        ASSERT_EQ(XdoTool({"mousemove", "300", "250", "click", "1"}), 0);
        PumpUntil([&] { return below->clicks + above->clicks > 0; }, 3000);
        EXPECT_EQ(below->clicks, c.belowClicks) << std::hex << c.exStyle;
        EXPECT_EQ(above->clicks, c.aboveClicks) << std::hex << c.exStyle;
        delete above;
    }
}

TEST_F(LayeredWindow, TheLayerTellsWhetherACompositingManagerRuns) {
    EXPECT_FALSE(Screen().Composited());
    desktop_test::TProgram compositor({"xcompmgr"});
    EXPECT_TRUE(PumpUntil([] { return Screen().Composited(); }, 5000));
    compositor.Stop();
    EXPECT_TRUE(PumpUntil([] { return !Screen().Composited(); }, 5000));
}
