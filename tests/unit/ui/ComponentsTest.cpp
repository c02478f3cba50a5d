/*
 * Drives the non-window parts of the user interface and checks their state: timers through the
 * message loop, message boxes through a replaced sink, the tray through its model, pictures and
 * the icon through files made with GdkPixbuf. The components belong to the one Application and the
 * sink is shared by the process, so the fixture resets both after each test.
 */
#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/AppIcon.h"
#include "platform/MessageBox.h"
#include "platform/ui/Application.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Timer.h"
#include "platform/ui/TrayIcon.h"
#include "unit/windows/WindowTestSupport.h"

using namespace ui;
using windows_test::PumpUntil;

namespace {
class ComponentsTest : public ::testing::Test {
protected:
    // googletest calls this even when an ASSERT has left the test body early, so the next test
    // does not inherit a sink or components.
    void TearDown() override {
        ResetApplicationForTests();
        platform::SetMessageBoxSink({});
    }
};
}  // namespace

TEST_F(ComponentsTest, TimersFireInOrderAndStopWhenDisabled) {
    std::vector<std::string> fired;
    auto* fast = new TTimer(&Application());
    auto* slow = new TTimer(&Application());
    // The fast timer is due at about 20, 40 and 60 ms, before the slow one at 70. The test asks
    // for only two of these ticks, which leaves room for a late loop.
    fast->SetInterval(20);
    slow->SetInterval(70);
    fast->OnTimer = [&](TComponent*) { fired.push_back("fast"); };
    slow->OnTimer = [&](TComponent*) {
        fired.push_back("slow");
        fast->SetEnabled(false);
    };
    ASSERT_TRUE(PumpUntil([&] { return !fired.empty() && fired.back() == "slow"; }));
    std::size_t fastBefore = std::count(fired.begin(), fired.end(), "fast");
    EXPECT_GE(fastBefore, 2u);
    EXPECT_EQ(fired.front(), "fast");
    // The condition is never true, so this pumps for the full 150 ms, time for about seven more
    // fast ticks. The slow timer stays enabled, which is why only the "fast" entries are counted
    // again.
    PumpUntil([] { return false; }, 150);
    EXPECT_EQ(static_cast<std::size_t>(std::count(fired.begin(), fired.end(), "fast")), fastBefore);
    EXPECT_FALSE(fast->Enabled());
}

TEST_F(ComponentsTest, MessageBoxesGoToTheSink) {
    std::vector<platform::MessageBoxRequest> asked;
    // The sink's return value becomes the answer of ShowMessageBox.
    platform::SetMessageBoxSink([&](const platform::MessageBoxRequest& r) {
        asked.push_back(r);
        return platform::IDCANCEL;
    });
    EXPECT_EQ(platform::ShowMessageBox("您确定要退出系统吗？", "提示", platform::MB_OKCANCEL | platform::MB_ICONQUESTION),
              platform::IDCANCEL);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "您确定要退出系统吗？");
    EXPECT_EQ(asked[0].caption, "提示");
    // An empty function puts the default sink back, which answers a yes/no question with yes.
    platform::SetMessageBoxSink({});
    EXPECT_EQ(platform::ShowMessageBox("x", "y", platform::MB_YESNO), platform::IDYES);  // default sink
}

TEST_F(ComponentsTest, TrayModel) {
    auto* menu = new TPopupMenu(&Application());
    int opened = 0;
    menu->Items.Add("打开(&O)")->OnClick = [&](TComponent*) { ++opened; };
    // The caption "-" makes a separator, which IsLine reports below.
    menu->Items.Add("-");
    auto* exit = menu->Items.Add("退出软件(&E)");
    exit->Enabled = false;
    auto* tray = new TTrayIcon(&Application());
    tray->PopupMenu = menu;
    tray->SetHint("Corvane浏览器");
    EXPECT_FALSE(tray->Visible());
    tray->SetVisible(true);
    tray->ShowBalloonHint("标题", "欢迎使用标题", 1, 3000);
    EXPECT_EQ(tray->LastBalloon().text, "欢迎使用标题");
    EXPECT_EQ(tray->LastBalloon().timeoutMs, 3000u);
    // The clicks are made on the model, with no pointer involved; a right click opens the attached
    // menu at the given point.
    tray->RightClick({50, 60});
    EXPECT_EQ(menu->PopupCount(), 1);
    EXPECT_EQ(menu->LastPopupPoint(), (TPoint{50, 60}));
    menu->Items.Item(0)->Click();
    exit->Click();  // disabled: nothing
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(menu->Items.Item(1)->IsLine());
    int clicks = 0;
    tray->OnDblClick = [&](TComponent*) { ++clicks; };
    tray->DblClick();
    EXPECT_EQ(clicks, 1);
}

TEST_F(ComponentsTest, PicturesLoadThroughThePixbufLoaders) {
    namespace fs = std::filesystem;
    // The process id keeps test programs that run side by side out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("cvpic" + std::to_string(getpid()));
    fs::create_directories(dir);
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 6, 4);
    gdk_pixbuf_fill(pb, 0xFF000080);  // red, half transparent
    for (const char* type : {"png", "jpeg"}) {
        std::string file = (dir / (std::string("p.") + type)).string();
        // JPEG has no alpha channel, so the picture is first laid over opaque black at the same
        // size. That makes a new pixbuf, released after saving, while pb itself serves both
        // rounds.
        GdkPixbuf* src = std::string(type) == "jpeg" ? gdk_pixbuf_composite_color_simple(pb, 6, 4, GDK_INTERP_NEAREST, 255, 1, 0, 0) : pb;
        ASSERT_TRUE(gdk_pixbuf_save(src, file.c_str(), type, nullptr, nullptr));
        if (src != pb) g_object_unref(src);
        TPicture pic;
        pic.LoadFromFile(file);
        EXPECT_EQ(pic.Width(), 6) << type;
        EXPECT_EQ(pic.Height(), 4) << type;
        EXPECT_FALSE(pic.Animated());
        if (std::string(type) == "png") {
            // The pixel reads as alpha, red, green, blue. Red 0xFF at alpha 0x80 is stored as 0xFF
            // * 0x80 / 0xFF = 0x80. The JPEG is left out, as it has lost the alpha.
            EXPECT_EQ(pic.Bitmap().Pixel(0, 0), 0x80800000u);  // premultiplied
        }
    }
    g_object_unref(pb);
    TPicture bad;
    // The name promises a PNG but the content is none; the load must throw and leave the picture
    // empty.
    std::string junk = (dir / "junk.png").string();
    std::FILE* f = std::fopen(junk.c_str(), "w");
    std::fputs("not a picture", f);
    std::fclose(f);
    EXPECT_THROW(bad.LoadFromFile(junk), std::exception);
    EXPECT_TRUE(bad.Empty());
    fs::remove_all(dir);
}

TEST_F(ComponentsTest, ApplicationIconComesThroughTheIconHook) {
    namespace fs = std::filesystem;
    std::string file = (fs::temp_directory_path() / ("cvico" + std::to_string(getpid()) + ".png")).string();
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
    gdk_pixbuf_fill(pb, 0x00FF00FF);
    ASSERT_TRUE(gdk_pixbuf_save(pb, file.c_str(), "png", nullptr, nullptr));
    g_object_unref(pb);
    // LoadAppIcon is not given the application, so the application is brought up before the icon
    // is loaded.
    Application();
    EXPECT_FALSE(Application().HasIcon());
    EXPECT_TRUE(platform::LoadAppIcon(file));
    EXPECT_TRUE(Application().HasIcon());
    // A missing file is answered with false, where TPicture throws on a file it cannot read.
    EXPECT_FALSE(platform::LoadAppIcon(file + ".missing"));
    fs::remove(file);
}
