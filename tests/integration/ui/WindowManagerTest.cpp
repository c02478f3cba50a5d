/*
 * Checks that a form without a title bar can be moved and sized through the window manager from a
 * press in its client area. DragForm turns the press into a system command, xdotool moves the
 * pointer with the button held, and the result is read from the form's own bounds. Input is sent
 * only once openbox has taken the window in and the form reports its requested position.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "integration/ui/DesktopPrograms.h"
#include "platform/ui/GtkNative.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Presenter.h"
#include "unit/windows/WindowTestSupport.h"

using namespace ui;
using desktop_test::XdoTool;
using windows_test::PumpUntil;

namespace {

// A borderless form that starts a drag from a click in its client area, the way a window
// without a title bar lets itself be moved (or sized).
class DragForm : public TForm {
public:
    explicit DragForm(TComponent* owner) : TForm(owner) {}
    // The command a press sends; a test that wants sizing replaces it before any click.
    WPARAM command = SC_MOVE | 2;

protected:
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_LBUTTONDOWN) {
            // The press ends here: TForm's own handling does not see it.
            Perform(platform::WM_SYSCOMMAND, command);
            return;
        }
        TForm::WndProc(m);
    }
};

// The window manager has taken the window in: it tells the window its frame.
bool Managed(GdkWindow* w) {
    guchar* data = nullptr;
    // Only the presence of the property counts; its value is fetched and thrown away.
    bool has = gdk_property_get(w, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"), GDK_NONE, 0, 16, FALSE,
                                nullptr, nullptr, nullptr, &data);
    g_free(data);
    return has;
}

class WindowManager : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under Xvfb)";
        ASSERT_TRUE(InitPresenter());
        ASSERT_TRUE(desktop_test::StartWindowManager(wm)) << "openbox did not start";
    }
    void TearDown() override { ResetApplicationForTests(); }
    // Destroyed with the fixture, so openbox is still running while TearDown resets the
    // application.
    desktop_test::TProgram wm;
};

}  // namespace

TEST_F(WindowManager, CaptionDragFromAClickMovesTheWindow) {
    auto* f = Application().CreateForm<DragForm>();
    f->SetBorderStyle(TFormBorderStyle::bsNone);
    f->SetBounds(200, 150, 300, 200);
    f->Show();
    // The GdkWindow is fetched after Show, since a widget has none before it is realized.
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(gtkui::GtkWindowOfHandle(f->Handle())));
    ASSERT_TRUE(PumpUntil([&] { return Managed(native) && f->Left() == 200 && f->Top() == 150; }, 5000))
        << f->Left() << "," << f->Top();

    // The press at (300, 250) falls inside the form. The pauses leave time for the drag to begin
    // before the pointer moves and to catch up before the button is released.
    ASSERT_EQ(XdoTool({"mousemove", "300", "250", "sleep", "0.2", "mousedown", "1", "sleep", "0.3",
                       "mousemove", "320", "270", "sleep", "0.2", "mousemove", "380", "330", "sleep", "0.3",
                       "mouseup", "1"}),
              0);
    // The pointer travels 80 pixels each way, from (300, 250) to (380, 330), so the form goes from
    // (200, 150) to (280, 230).
    EXPECT_TRUE(PumpUntil([&] { return f->Left() == 280 && f->Top() == 230; }, 5000))
        << "window at " << f->Left() << "," << f->Top();
    EXPECT_EQ(f->Width(), 300);
    // Holds only on a display whose monitor is 1280 by 1024.
    EXPECT_EQ(Screen().MonitorFromWindow(f->Handle()).BoundsRect, TRect::Bounds(0, 0, 1280, 1024));
}

TEST_F(WindowManager, SizeCommandSizesFromTheEdgeItNames) {
    auto* f = Application().CreateForm<DragForm>();
    f->command = SC_SIZE | 8;  // the bottom right corner
    f->SetBorderStyle(TFormBorderStyle::bsNone);
    f->SetBounds(200, 150, 300, 200);
    f->Show();
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(gtkui::GtkWindowOfHandle(f->Handle())));
    ASSERT_TRUE(PumpUntil([&] { return Managed(native) && f->Left() == 200 && f->Top() == 150; }, 5000));
    // The press is far from the corner, so the edge to size from comes from the command and not
    // from the pointer's place.
    ASSERT_EQ(XdoTool({"mousemove", "300", "250", "sleep", "0.2", "mousedown", "1", "sleep", "0.3",
                       "mousemove", "320", "270", "sleep", "0.2", "mousemove", "360", "300", "sleep", "0.3",
                       "mouseup", "1"}),
              0);
    // The pointer travels 60 right and 50 down: 300 + 60 gives 360, 200 + 50 gives 250.
    EXPECT_TRUE(PumpUntil([&] { return f->Width() == 360 && f->Height() == 250; }, 5000))
        << "window " << f->Width() << "x" << f->Height();
    // Sizing from the bottom right corner leaves the top left one where it was.
    EXPECT_EQ(f->Left(), 200);
    EXPECT_EQ(f->Top(), 150);
}
