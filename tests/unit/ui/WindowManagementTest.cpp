#include <gtest/gtest.h>

#include <deque>

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Presenter.h"

using namespace ui;

namespace {

// Two monitors as a desk has them: the primary one with a bar at the bottom, a smaller one to
// its right, lower down, with a bar on its left.
const TMonitor kPrimary{0, TRect::Bounds(0, 0, 1920, 1080), TRect::Bounds(0, 0, 1920, 1040), true};
const TMonitor kSecond{1, TRect::Bounds(1920, 200, 1280, 1024), TRect::Bounds(1970, 200, 1230, 1024), false};

class WindowManagement : public ::testing::Test {
protected:
    void SetUp() override {
        SetPresenterForTests(nullptr);
        Screen().SetMonitorsForTests({kPrimary, kSecond});
    }
    void TearDown() override { ResetApplicationForTests(); }
};

// A mouse that walks through its points with the left button down, one point per question
// about the button, and lets it go after the last one.
struct ScriptedMouse {
    std::deque<TPoint> points;
    TPoint at;
    explicit ScriptedMouse(std::initializer_list<TPoint> p) : points(p), at(p.size() ? *p.begin() : TPoint{}) {
        SetMouseForTests([this] { return at; },
                         [this] {
                             if (points.empty()) return false;
                             at = points.front();
                             points.pop_front();
                             return true;
                         });
    }
};

}  // namespace

TEST_F(WindowManagement, MonitorOfAPointARectangleAndAWindow) {
    struct Case {
        TRect r;
        TMonitor expected;
    };
    const Case cases[] = {
        {TRect::Bounds(100, 100, 400, 300), kPrimary},
        {TRect::Bounds(2000, 300, 400, 300), kSecond},
        // Straddling: the larger part decides.
        {TRect::Bounds(1800, 300, 400, 300), kSecond},
        {TRect::Bounds(1600, 300, 400, 300), kPrimary},
        // Nowhere: the nearest one (below the second monitor's bottom edge, left of the first).
        {TRect::Bounds(2500, 1500, 100, 100), kSecond},
        {TRect::Bounds(-900, 100, 100, 100), kPrimary},
    };
    auto* f = Application().CreateForm<TForm>();
    for (const auto& c : cases) {
        EXPECT_EQ(Screen().MonitorFromRect(c.r), c.expected) << c.r.Left << "," << c.r.Top;
        EXPECT_EQ(Screen().MonitorFromPoint({c.r.Left + c.r.Width() / 2, c.r.Top + c.r.Height() / 2}), c.expected);
        f->SetBounds(c.r.Left, c.r.Top, c.r.Width(), c.r.Height());
        EXPECT_EQ(Screen().MonitorFromWindow(f->Handle()), c.expected);
    }
    EXPECT_EQ(Screen().MonitorFromWindow(0), kPrimary);
    EXPECT_EQ(Screen().MonitorCount(), 2);
}

TEST_F(WindowManagement, MaximiseFillsTheWorkAreaOfTheWindowsOwnMonitor) {
    auto* f = Application().CreateForm<TForm>();
    for (const TMonitor& m : {kPrimary, kSecond}) {
        TRect normal = TRect::Bounds(m.BoundsRect.Left + 100, m.BoundsRect.Top + 50, 500, 400);
        f->SetBounds(normal.Left, normal.Top, normal.Width(), normal.Height());
        f->Perform(platform::WM_SYSCOMMAND, SC_MAXIMIZE);
        EXPECT_EQ(f->BoundsRect(), m.WorkareaRect);
        EXPECT_EQ(f->Monitor(), m);
        f->Perform(platform::WM_SYSCOMMAND, SC_RESTORE);
        EXPECT_EQ(f->BoundsRect(), normal);
    }
}

TEST_F(WindowManagement, MoveAndSizeCommandsFollowTheMouseWhileItsButtonIsDown) {
    struct Case {
        const char* what;
        WPARAM command;
        TRect expected;
    };
    // The form starts at (100, 100, 300, 200); the mouse goes from (150, 110) to (180, 150),
    // then the button is released; the minimum size is 250 x 150.
    const Case cases[] = {
        {"caption drag", SC_MOVE | 2, TRect::Bounds(130, 140, 300, 200)},
        {"caption drag of the drag message", SC_MOVE | 7, TRect::Bounds(130, 140, 300, 200)},
        {"move from the menu", SC_MOVE, TRect::Bounds(130, 140, 300, 200)},
        {"bottom right", SC_SIZE | 8, TRect::Bounds(100, 100, 330, 240)},
        {"plain size is the bottom right", SC_SIZE, TRect::Bounds(100, 100, 330, 240)},
        {"left edge, the right edge stays", SC_SIZE | 1, TRect::Bounds(130, 100, 270, 200)},
        {"top left", SC_SIZE | 4, TRect::Bounds(130, 140, 270, 160)},
        {"top", SC_SIZE | 3, TRect::Bounds(100, 140, 300, 160)},
    };
    for (const auto& c : cases) {
        auto* f = Application().CreateForm<TForm>();
        f->SetBounds(100, 100, 300, 200);
        f->Constraints_MinWidth = 250;
        f->Constraints_MinHeight = 150;
        ScriptedMouse mouse{{150, 110}, {160, 120}, {180, 150}};
        f->Perform(platform::WM_SYSCOMMAND, c.command);
        EXPECT_EQ(f->BoundsRect(), c.expected) << c.what;
        delete f;
    }
    // Past the minimum the opposite edge stays put; with the button up nothing moves.
    auto* f = Application().CreateForm<TForm>();
    f->SetBounds(100, 100, 300, 200);
    f->Constraints_MinWidth = 250;
    f->Constraints_MinHeight = 150;
    {
        ScriptedMouse mouse{{100, 100}, {300, 400}};
        f->Perform(platform::WM_SYSCOMMAND, SC_SIZE | 4);
        EXPECT_EQ(f->BoundsRect(), TRect::Bounds(150, 150, 250, 150));
    }
    ScriptedMouse up{};
    f->Perform(platform::WM_SYSCOMMAND, SC_MOVE | 2);
    EXPECT_EQ(f->BoundsRect(), TRect::Bounds(150, 150, 250, 150));
}

TEST_F(WindowManagement, FlashingLastsUntilTheWindowIsActivated) {
    auto* a = Application().CreateForm<TForm>();
    auto* b = Application().CreateForm<TForm>();
    a->Show();
    b->Show();
    ASSERT_TRUE(b->Active());
    EXPECT_FALSE(FlashWindow(a->Handle(), true));
    EXPECT_TRUE(a->Flashing());
    EXPECT_TRUE(FlashWindow(a->Handle(), true));
    a->SetFocus();
    EXPECT_FALSE(a->Flashing());
    // The active window is not asked to flash; stopping ends it for any other.
    EXPECT_FALSE(FlashWindow(a->Handle(), true));
    EXPECT_FALSE(a->Flashing());
    FlashWindow(b->Handle(), true);
    EXPECT_TRUE(FlashWindow(b->Handle(), false));
    EXPECT_FALSE(b->Flashing());
    EXPECT_FALSE(FlashWindow(0, true));
}
