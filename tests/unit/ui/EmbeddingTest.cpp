/*
 * Puts a form inside a window of another process, takes it out and puts it back, checking the
 * window table after each move. The peer creates the host window and sends its handle as text,
 * then waits. It may end only after "done", because its window has to exist for as long as the
 * form uses it as parent.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Window.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Presenter.h"
#include "unit/windows/WindowTestSupport.h"

using namespace ui;
using windows_test::Peer;
using windows_test::StartPeer;

namespace {

class Embedding : public ::testing::Test {
protected:
    void SetUp() override { SetPresenterForTests(nullptr); }
    void TearDown() override { ResetApplicationForTests(); }
};

// EnumWindows lists top-level windows only, so a child window is not found. The callback returns
// true to go on, and found keeps an earlier hit.
bool TopLevel(HWND h) {
    bool found = false;
    platform::EnumWindows([&](HWND w) {
        found = found || w == h;
        return true;
    });
    return found;
}

}  // namespace

TEST_F(Embedding, AFormInsideAnotherProcesssWindowIsItsChild) {
    // Another process of the user with a window, and the X window that shows it.
    Peer peer = StartPeer([](const Peer& parent) {
        HWND h = platform::CreateWindow(platform::WindowParams{"TCallerHost", "caller", 0, 0, true},
                                        [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        // Set before the handle is sent, so the id is already in the table when the test reads it
        // from its own process.
        platform::SetWindowNativeId(h, 0x4200007);
        parent.Send(std::to_string(h));
        return parent.Receive() == "done" ? 0 : 1;
    });
    HWND caller = static_cast<HWND>(std::stoul(peer.Receive()));
    ASSERT_NE(caller, 0u);
    EXPECT_EQ(platform::GetWindowNativeId(caller), 0x4200007u);

    auto* f = Application().CreateForm<TForm>();
    f->SetBorderStyle(TFormBorderStyle::bsNone);
    f->SetBounds(20, 30, 200, 100);
    f->Show();
    struct Case {
        HWND parent;
        bool child;
    };
    // Parent 0 makes the form top-level again; the last row shows that it can go back in
    // afterwards.
    for (const Case& c : {Case{caller, true}, Case{0, false}, Case{caller, true}}) {
        // Each change of parent gives the form a new handle, so one kept from before must not be
        // used any more.
        HWND before = f->Handle();
        f->SetParentWindow(c.parent);
        HWND now = f->Handle();
        EXPECT_NE(now, before);
        EXPECT_EQ(f->ParentWindow(), c.parent);
        EXPECT_EQ(platform::GetParent(now), c.parent);
        EXPECT_EQ((f->Style() & WS_CHILD) != 0, c.child);
        EXPECT_EQ(TopLevel(now), !c.child);
        EXPECT_TRUE(platform::IsWindowVisible(now));
        EXPECT_EQ(f->BoundsRect(), TRect::Bounds(20, 30, 200, 100));  // its place inside the parent
    }
    peer.Send("done");
    EXPECT_EQ(peer.Wait(), 0);
}
