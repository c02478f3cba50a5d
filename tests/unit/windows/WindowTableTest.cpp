// The window table: handles, the facts of windows as other processes see them, searches.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "WindowTestSupport.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "platform/Window.h"

using namespace platform;
using windows_test::Peer;
using windows_test::StartPeer;

namespace {

// For tests that look at the table and not at messages: the answer is 0 throughout, and WM_CLOSE
// also asks the thread's loop to end.
WindowFunction Quiet() {
    return [](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_CLOSE) PostQuitMessage(0);
        return 0;
    };
}

}  // namespace

TEST(WindowTable, HandlesAreUniqueAcrossProcessesAndNotReusedAtOnce) {
    std::set<HWND> seen;
    for (int i = 0; i < 50; ++i) {
        HWND h = CreateWindow({"U", "", 0, 0, false}, Quiet());
        EXPECT_NE(h, 0u);
        EXPECT_NE(h, HWND_BROADCAST);
        // insert().second is false for a number already in the set. The same set later takes the
        // child's and this process's further handles, so 50 + 20 + 20 = 90 must all differ.
        EXPECT_TRUE(seen.insert(h).second);
        DestroyWindow(h);  // its slot is free again, its number is not given out again
    }
    Peer child = StartPeer([](const Peer& parent) {
        std::string out;
        for (int i = 0; i < 20; ++i) out += std::to_string(CreateWindow({"U", "", 0, 0, false}, Quiet())) + " ";
        parent.Send(out);
        // Keeps the child's 20 windows alive until "done", so both processes hold their windows at
        // the same time when `mine` is filled.
        parent.Receive();
        return 0;
    });
    std::vector<HWND> mine;
    for (int i = 0; i < 20; ++i) mine.push_back(CreateWindow({"U", "", 0, 0, false}, Quiet()));
    std::string theirs = child.Receive();
    child.Send("done");
    EXPECT_EQ(child.Wait(), 0);
    std::istringstream in(theirs);
    for (HWND h; in >> h;) EXPECT_TRUE(seen.insert(h).second) << h;
    for (HWND h : mine) {
        EXPECT_TRUE(seen.insert(h).second) << h;
        DestroyWindow(h);
    }
}

TEST(WindowTable, OtherProcessesSeeClassTitleOwnerAndVisibility) {
    Peer child = StartPeer([](const Peer& parent) {
        HWND owner = CreateWindow({"TOwner", "主窗口", 0, 0, true}, Quiet());
        HWND owned = CreateWindow({"TOwned", "owned", owner, 0, false}, Quiet());
        HWND child = CreateWindow({"TChild", "inner", 0, owner, true}, Quiet());
        parent.Send(std::to_string(owner) + " " + std::to_string(owned) + " " + std::to_string(child));
        // An unexpected or missing line ends the child with 1, which the parent sees in the final
        // Wait.
        if (parent.Receive() != "change") return 1;
        SetWindowText(owner, "新标题");
        ShowWindow(owned, SW_SHOW);
        // Taking the parent away makes the window top-level, so the search for TChild that fails
        // before this succeeds after it.
        SetParent(child, 0);
        parent.Send("changed");
        // The windows must still exist while the parent looks at them, so the child waits for one
        // more line.
        parent.Receive();
        return 0;
    });
    std::istringstream in(child.Receive());
    HWND owner = 0, owned = 0, inner = 0;
    in >> owner >> owned >> inner;
    // A reply that cannot be read in full leaves `inner` at 0 and stops the test here.
    ASSERT_NE(inner, 0u);
    EXPECT_EQ(GetClassName(owner), "TOwner");
    EXPECT_EQ(GetWindowText(owner), "主窗口");
    EXPECT_TRUE(IsWindowVisible(owner));
    EXPECT_FALSE(IsWindowVisible(owned));
    EXPECT_EQ(GetWindowOwner(owned), owner);
    EXPECT_EQ(GetParent(inner), owner);
    EXPECT_EQ(FindWindow("TOwner", "主窗口"), owner);
    EXPECT_EQ(FindWindow("", "owned"), owned);
    // Class names match without regard to case.
    EXPECT_EQ(FindWindow("towner", ""), owner);
    EXPECT_EQ(FindWindow("TChild", ""), 0u);  // not top-level
    EXPECT_EQ(FindWindow("TOwner", "other"), 0u);
    std::uint32_t pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(owner, &pid), 0u);
    EXPECT_EQ(pid, static_cast<std::uint32_t>(child.pid));

    child.Send("change");
    // Waiting for this reply keeps the checks below from racing the child's changes.
    ASSERT_EQ(child.Receive(), "changed");
    EXPECT_EQ(GetWindowText(owner), "新标题");
    EXPECT_TRUE(IsWindowVisible(owned));
    EXPECT_EQ(FindWindow("TChild", "inner"), inner);
    std::vector<HWND> order;
    EnumWindows([&](HWND h) {
        std::uint32_t p = 0;
        GetWindowThreadProcessId(h, &p);
        // The enumeration can also bring windows of other processes, so the list is narrowed to
        // the child's. Returning true keeps it going.
        if (p == static_cast<std::uint32_t>(child.pid)) order.push_back(h);
        return true;
    });
    EXPECT_EQ(order, (std::vector<HWND>{owner, owned, inner}));  // oldest first
    child.Send("end");
    EXPECT_EQ(child.Wait(), 0);
}

TEST(WindowTable, LongTitlesAreCutOnACharacterBoundary) {
    // The loop stops at 367 characters, 1101 bytes, which is past the 1023 that may be kept. A
    // remainder of 0 on division by 3 then shows that no character was split.
    std::string title;
    while (title.size() < 1100) title += "税";  // 3 bytes each
    HWND h = CreateWindow({"Long", title, 0, 0, false}, Quiet());
    std::string kept = GetWindowText(h);
    EXPECT_LE(kept.size(), 1023u);
    EXPECT_EQ(kept.size() % 3, 0u);
    EXPECT_EQ(kept, title.substr(0, kept.size()));
    // ShowWindow answers whether the window was visible before the call: false for the first, true
    // for the second.
    EXPECT_TRUE(ShowWindow(h, SW_SHOW) == false);
    EXPECT_TRUE(ShowWindow(h, SW_HIDE));
    DestroyWindow(h);
    EXPECT_EQ(GetWindowText(h), "");
    EXPECT_FALSE(SetWindowText(h, "x"));
}
