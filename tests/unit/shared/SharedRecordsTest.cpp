#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "shared/SharedRecords.h"

TEST(SharedRecords, OpenSetCrossesAProcessWithEveryFieldInPlace) {
    void* mem = mmap(nullptr, sizeof(TOpenNewFormSet), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    std::memset(mem, 0xAB, sizeof(TOpenNewFormSet));  // dirty, so the writer must clear padding
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TOpenNewFormSet s{};
        s.CallerHd = 0x11223344;
        s.BrowserForm = -5;
        s.BrowserFormHd = 7;
        s.MainFormHd = 9;
        s.bUseIE = 1;
        s.iOpenStat = TOpenState::OSInTAB;
        s.SetUrl(std::string(6000, 'u'));
        s.bHideWebBoarder = 3;
        s.bHideActionButton = 5;
        s.SetFrameCode("ABCD");
        s.popMax = 1;
        s.iWidth = 800;
        s.iHeight = -1;
        s.RunMode = TWebRunMode::RMAsPopBubble;
        std::memcpy(mem, &s, sizeof s);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const auto* bytes = static_cast<const unsigned char*>(mem);
    TOpenNewFormSet r;
    std::memcpy(&r, mem, sizeof r);
    EXPECT_EQ(bytes[0], 0x44);  // little-endian
    EXPECT_EQ(r.CallerHd, 0x11223344u);
    EXPECT_EQ(r.BrowserForm, -5);
    EXPECT_EQ(bytes[16], 1);
    EXPECT_EQ(bytes[18], 2);
    EXPECT_EQ(r.Url(), std::string(4987, 'u'));
    EXPECT_EQ(bytes[22 + 4987], 0);
    EXPECT_EQ(bytes[5012], 3);
    for (int pad : {5013, 5014, 5015, 5026, 5027, 5037, 5038, 5039}) EXPECT_EQ(bytes[pad], 0) << pad;
    EXPECT_EQ(bytes[5016], 5);
    EXPECT_EQ(r.FrameCode(), "ABCD");
    EXPECT_EQ(bytes[5024], 1);
    EXPECT_EQ(r.iWidth, 800);
    EXPECT_EQ(r.iHeight, -1);
    EXPECT_EQ(bytes[5036], 4);
    munmap(mem, sizeof(TOpenNewFormSet));
}

TEST(SharedRecords, UrlCutKeepsWholeCharactersAndFrameCodeStopsAtZero) {
    TOpenNewFormSet s{};
    std::string url = std::string(4986, 'a') + "中";  // the character would cross the limit
    s.SetUrl(url);
    EXPECT_EQ(s.Url(), std::string(4986, 'a'));
    // The frame code fills all four bytes when it can, and is cut only between characters.
    const std::pair<const char*, const char*> codes[] = {
        {"xy", "xy"}, {"toolong", "tool"}, {"A中", "A中"}, {"AB中", "AB"}, {"中文", "中"}, {"ABC\xC3\xA9", "ABC"}};
    for (auto [code, stored] : codes) {
        s.SetFrameCode(code);
        EXPECT_EQ(s.FrameCode(), stored) << code;
    }
}
