#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "platform/Window.h"
#include "integration/ui/DesktopPrograms.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Presenter.h"
#include "unit/windows/WindowTestSupport.h"

using namespace ui;
using desktop_test::ScreenPixel;
using windows_test::Peer;
using windows_test::PumpUntil;
using windows_test::StartPeer;

namespace {

// Serves the loop until the other side sends a line.
std::string ReceiveServing(const Peer& other) {
    std::string line;
    PumpUntil([&] { return !(line = other.Receive(20)).empty(); }, 60000);
    return line;
}

}  // namespace

TEST(CrossProcessEmbedding, ChildProcesssFormShowsInsideTheParentsWindow) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under Xvfb)";
    // The caller: another process with a red window of its own. It starts before this process
    // opens the display, so that each has its own connection.
    Peer caller = StartPeer([](const Peer& parent) {
        if (!InitPresenter()) return 2;
        auto* host = Application().CreateForm<TForm>();
        host->SetBorderStyle(TFormBorderStyle::bsNone);
        host->SetColor(0x0000FF);
        host->SetBounds(100, 100, 400, 300);
        host->Show();
        PumpUntil([&] { return platform::GetWindowNativeId(host->Handle()) != 0; });
        parent.Send(std::to_string(host->Handle()));
        return ReceiveServing(parent) == "done" ? 0 : 1;
    });
    const std::string handle = caller.Receive(30000);
    ASSERT_FALSE(handle.empty()) << "the caller showed no window";
    HWND callerWindow = static_cast<HWND>(std::stoul(handle));
    ASSERT_NE(platform::GetWindowNativeId(callerWindow), 0u) << "the caller's X window is not in the table";

    ASSERT_TRUE(InitPresenter());
    // The caller draws in its own time: its red is on the screen before the form goes in.
    ASSERT_TRUE(PumpUntil([] { return ScreenPixel(100 + 20, 100 + 20) == 0xFF0000u; }, 30000))
        << "the caller's window was never drawn";
    auto* f = Application().CreateForm<TForm>();
    f->SetBorderStyle(TFormBorderStyle::bsNone);
    f->SetColor(0x00FF00);  // green
    f->SetBounds(50, 40, 120, 90);
    f->SetParentWindow(callerWindow);
    f->Show();
    // The screen: green inside the caller's window at the form's place, the caller's red around it.
    EXPECT_TRUE(PumpUntil([] { return ScreenPixel(100 + 50 + 60, 100 + 40 + 45) == 0x00FF00u; }, 30000))
        << std::hex << ScreenPixel(210, 185);
    EXPECT_EQ(ScreenPixel(100 + 20, 100 + 20), 0xFF0000u);
    EXPECT_EQ(ScreenPixel(100 + 50 + 125, 100 + 40 + 45), 0xFF0000u);
    EXPECT_NE(ScreenPixel(50 + 60, 40 + 45), 0x00FF00u);  // not at the same place on the screen
    EXPECT_EQ(platform::GetParent(f->Handle()), callerWindow);
    EXPECT_NE(platform::GetWindowNativeId(f->Handle()), 0u);
    caller.Send("done");
    EXPECT_EQ(caller.Wait(), 0);
    ResetApplicationForTests();
}
