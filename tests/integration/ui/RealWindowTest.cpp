/*
 * Puts a borderless form with a coloured top panel on a real display and compares screen pixels
 * with the bounds asked for. The form is then painted into a bitmap, moved and hidden. The screen
 * follows the model with a delay, so each change is polled for before it is judged.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "integration/ui/DesktopPrograms.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/StdControls.h"
#include "unit/windows/WindowTestSupport.h"

using namespace ui;
using desktop_test::ScreenPixel;
using windows_test::PumpUntil;

TEST(RealWindow, UndecoratedWindowAtTheRequestedPlaceAndSize) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (run under Xvfb)";
    ASSERT_TRUE(InitPresenter());
    ASSERT_FALSE(IsHeadless());

    auto* f = Application().CreateForm<TForm>();
    f->SetBorderStyle(TFormBorderStyle::bsNone);
    // Form colours carry red in the lowest byte, while ScreenPixel has it in the highest: 0x0000FF
    // here is 0xFF0000 there.
    f->SetColor(0x0000FF);  // red
    f->SetBounds(100, 120, 300, 200);
    auto* head = new TPanel(f);
    head->SetParent(f);
    head->SetHeight(24);
    head->SetAlign(TAlign::alTop);
    head->SetColor(0x00FF00);  // green
    f->Show();

    // The panel covers rows 120 to 143, so y 130 is green and y 250 is the form's own red.
    ASSERT_TRUE(PumpUntil([] { return ScreenPixel(250, 250) == 0xFF0000u && ScreenPixel(250, 130) == 0x00FF00u; }, 5000))
        << "window content not on screen";

    // Edges: inside at the corners, outside just beyond them.
    EXPECT_EQ(ScreenPixel(100, 319), 0xFF0000u);
    // Left 100 plus width 300 makes 399 the last column; top 120 plus height 200 makes 319 the
    // last row.
    EXPECT_EQ(ScreenPixel(399, 319), 0xFF0000u);
    EXPECT_NE(ScreenPixel(99, 319), 0xFF0000u);
    EXPECT_NE(ScreenPixel(400, 319), 0xFF0000u);
    EXPECT_NE(ScreenPixel(250, 320), 0xFF0000u);

    // The whole window as a screenshot: its size and a known pixel.
    TBitmap32 shot;
    f->PaintTo(shot);
    EXPECT_EQ(shot.Width(), 300);
    EXPECT_EQ(shot.Height(), 200);
    // Bitmap coordinates start at the form's corner, and the mask drops the top byte.
    EXPECT_EQ(shot.Pixel(150, 150) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(shot.Pixel(150, 10) & 0xFFFFFF, 0x00FF00u);

    // Moving the model moves the window.
    f->SetBounds(500, 400, 300, 200);
    // (650, 550) is the middle of the new place, and the old place must have lost its red as well.
    EXPECT_TRUE(PumpUntil([] { return ScreenPixel(650, 550) == 0xFF0000u && ScreenPixel(250, 250) != 0xFF0000u; }, 5000));
    f->Hide();
    EXPECT_TRUE(PumpUntil([] { return ScreenPixel(650, 550) != 0xFF0000u; }, 5000));
    ResetApplicationForTests();
}
