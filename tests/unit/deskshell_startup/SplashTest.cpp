// The splash window's settings and what it shows, without a display.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <fstream>

#include "Deskshell/SplashForm.h"
#include "Deskshell/SplashSettings.h"
#include "platform/ui/Application.h"
#include "unit/platform_services/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The assertion returns from this helper only, so the calling test runs on after a failed save.
void WritePng(const std::string& file, int w, int h, std::uint32_t rgb) {
    GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
    // The fill colour is RGBA, so the RGB value moves up one byte and gets full opacity: 0x102030
    // becomes 0x102030FF.
    gdk_pixbuf_fill(pb, (rgb << 8) | 0xFF);
    ASSERT_TRUE(gdk_pixbuf_save(pb, file.c_str(), "png", nullptr, nullptr));
    g_object_unref(pb);
}

// A 1 x 1 GIF of two frames (red, then green), each 100 ms.
void WriteGif(const std::string& file) {
    // The explicit lengths are needed because the data holds zero bytes, at which a string made
    // from the bare literal would end.
    std::string frame = std::string("!\xF9\x04\x00\x0A\x00\x00\x00", 8) + std::string(",\0\0\0\0\x01\0\x01\0\0", 10) +
                        std::string("\x02\x02\x44\x01\x00", 5);
    std::string gif = std::string("GIF89a\x01\0\x01\0\x80\0\0", 13);
    std::ofstream out(file, std::ios::binary);
    out << gif << std::string("\xFF\x00\x00\x00\xFF\x00", 6)  // palette: red, green
        << std::string("!\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19) << frame
        << std::string("!\xF9\x04\x00\x0A\x00\x00\x00", 8) << std::string(",\0\0\0\0\x01\0\x01\0\0", 10)
        << std::string("\x02\x02\x4C\x01\x00", 5) << ";";
}

// An application folder in a temporary directory. dir comes before app because app is initialised
// from its path; app ends in a slash, so file names are appended directly.
struct Folder {
    TempDir dir;
    std::string app = dir.path() + "/";
    void Ini(const std::string& text) const {
        fs::create_directories(app + "Image");
        // The temporary stream is closed at the end of the statement, so the settings are on disk
        // when Ini returns.
        std::ofstream(app + "Image/config.ini") << "[flash]\n" << text;
    }
};

TEST(Splash, SettingsFollowThePictureAndTheFilesThatExist) {
    struct Case {
        const char* name;
        bool png;
        const char* ini;  // nullptr: no settings file
        bool gif;         // Image/anim.gif exists
        bool expectPicture;
        bool expectGif;
        int speed;
        int left, top;  // -1: unset
    };
    // The picture decides first: without it the settings and the animation are ignored. With it,
    // the animation counts only if the named file exists inside the Image folder; otherwise the
    // picture is shown alone.
    const Case cases[] = {
        {"nothing", false, nullptr, false, false, false, 250, -1, -1},
        {"settings without the picture", false, "gifImage=anim.gif\n", true, false, false, 250, -1, -1},
        {"picture alone", true, nullptr, true, true, false, 250, -1, -1},
        {"named animation missing", true, "gifImage=other.gif\n", true, true, false, 250, -1, -1},
        {"animation outside the folder", true, "gifImage=../anim.gif\n", true, true, false, 250, -1, -1},
        {"animation, defaults", true, "gifImage=anim.gif\n", true, true, true, 250, -1, -1},
        {"animation placed", true, "gifImage=anim.gif\nAnimationSpeed=100\ngifLeft=7\ngifTop=-3\n", true, true, true,
         100, 7, -3},
    };
    for (const Case& c : cases) {
        Folder f;
        fs::create_directories(f.app + "Image");
        if (c.png) WritePng(f.app + "Image/Flash.png", 4, 4, 0x102030);
        if (c.gif) {
            WriteGif(f.app + "Image/anim.gif");
            // This copy is where "../anim.gif" leads from the Image folder, so that case is
            // refused for its place and not because the file is missing.
            WriteGif(f.dir.path() + "/anim.gif");
        }
        if (c.ini) f.Ini(c.ini);
        const TSplashSettings s = ReadSplashSettings(f.app);
        EXPECT_EQ(!s.picture.empty(), c.expectPicture) << c.name;
        EXPECT_EQ(!s.gif.empty(), c.expectGif) << c.name;
        // Speed and position matter only with an animation, so they aren't compared for the other
        // rows.
        if (!c.expectGif) continue;
        EXPECT_EQ(s.animationSpeed, c.speed) << c.name;
        EXPECT_EQ(s.gifLeft.value_or(-1), c.left) << c.name;
        // The placed row uses -3, which differs from the -1 standing for unset, so a negative
        // position is seen to be kept.
        EXPECT_EQ(s.gifTop.value_or(-1), c.top) << c.name;
    }
}

TEST(Splash, TheWindowTakesThePicturesSizeAndCentresTheAnimation) {
    Folder f;
    fs::create_directories(f.app + "Image");
    // Odd and even sides are mixed to show the rounding: 51 div 2 drops the half and gives 25.
    WritePng(f.app + "Image/Flash.png", 101, 52, 0x336699);
    WriteGif(f.app + "Image/anim.gif");
    f.Ini("gifImage=anim.gif\n");
    TfrmSplashFrm splash(nullptr, f.app);
    EXPECT_EQ(splash.Width(), 101);
    EXPECT_EQ(splash.Height(), 52);
    ASSERT_TRUE(splash.gifImage().Visible);
    // (101 - 1) div 2 and (52 - 1) div 2.
    EXPECT_EQ(splash.gifImage().Left, 50);
    EXPECT_EQ(splash.gifImage().Top, 25);
    // What the window shows: the picture, with the animation's first frame over it.
    const ui::TBitmap32& shown = splash.Shown();
    ASSERT_EQ(shown.Width(), 101);
    // The mask drops the alpha byte. The animation covers one pixel, at (50, 25), so the corner
    // must still show the picture's colour and that one pixel the red of the first frame.
    EXPECT_EQ(shown.Pixel(0, 0) & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(shown.Pixel(50, 25) & 0xFFFFFF, 0xFF0000u);
    ASSERT_TRUE(splash.gifImage().Picture.Animated());
}

TEST(Splash, WithoutAPictureTheBuiltInOneShowsAndNoSettingsAreRead) {
    Folder f;
    WriteGif(f.app + "anim.gif");
    f.Ini("gifImage=anim.gif\n");
    // The animation lies in both folders and is named in the settings, so its absence from the
    // window can only come from the missing Flash.png.
    WriteGif(f.app + "Image/anim.gif");
    TfrmSplashFrm splash(nullptr, f.app);
    EXPECT_FALSE(splash.gifImage().Visible);
    EXPECT_EQ(splash.Width(), 505);
    EXPECT_EQ(splash.Height(), 395);
    const ui::TBitmap32 builtIn = BuiltInSplashPicture();
    EXPECT_EQ(splash.Shown().Pixels(), builtIn.Pixels());
}

TEST(Splash, ClosingFreesItUnlessItIsTheApplicationsMainForm) {
    Folder f;
    ui::TApplication& app = ui::Application();
    auto* splash = new TfrmSplashFrm(nullptr, f.app);
    // Preset to a value other than caFree, so the change must come from the handler.
    ui::TCloseAction action = ui::TCloseAction::caHide;
    splash->OnClose(splash, action);
    EXPECT_EQ(action, ui::TCloseAction::caFree);
    app.SetMainForm(splash);
    // Set back, or the caFree of the first call would remain. For the main form the handler leaves
    // the action as it found it.
    action = ui::TCloseAction::caHide;
    splash->OnClose(splash, action);
    EXPECT_EQ(action, ui::TCloseAction::caHide);
    // The application must stop naming this form before it is deleted. The handler only reports an
    // action when called directly, so the test frees the form itself.
    app.SetMainForm(nullptr);
    delete splash;
}

}  // namespace
