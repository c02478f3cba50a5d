/*
 * Checks saving a screen rectangle as a JPEG file and showing an error box. Both go through
 * replaceable parts: a fake grabber supplies the pixels and a sink receives the box, so neither
 * test needs a display. These replacements and the log settings are shared by the process, so the
 * tests put them back when done.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "Hostcore/u_public.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/MessageBox.h"
#include "platform/ScreenGrabber.h"
#include "shared/LogWriter.h"
#include "unit/platform_services/JpegSize.h"
#include "unit/platform_services/TempDir.h"

namespace {

// Hands out a grey image of the asked size and remembers the rectangle.
class FakeGrabber : public platform::ScreenGrabber {
public:
    platform::ScreenImage Grab(int left, int top, int width, int height) override {
        asked = {left, top, width, height};
        // Three bytes per pixel. The cast comes first, so the product is computed in size_t and
        // not in int.
        return {width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, 0x80)};
    }
    // Keeps the last request, so an unchanged value later shows that no further grab took place.
    std::vector<int> asked;
};

}  // namespace

TEST(Snapshot, WritesTheRectangleAsJpeg) {
    TempDir dir;
    auto grabber = std::make_shared<FakeGrabber>();
    platform::SetScreenGrabber(grabber);
    // The corners are left, top, right, bottom: 110 - 10 gives a width of 100 and 70 - 20 a height
    // of 50.
    SaveScreenRectAsJpeg(10, 20, 110, 70, 75, dir / "shot.jpg");
    EXPECT_EQ(grabber->asked, (std::vector<int>{10, 20, 100, 50}));
    auto bytes = platform::ReadWholeFile(dir / "shot.jpg");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(JpegSize(*bytes), std::make_pair(100, 50));

    // From -10 to kMax is 10 more than an int can hold, and from kMin to 0 is 2147483648, one more
    // than it can hold. The sizes must be checked without overflowing.
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    // Empty, reversed, and wider or higher than any size can say.
    for (auto [l, t, r, b] : {std::array{0, 0, 0, 10}, std::array{0, 0, 10, 0}, std::array{10, 0, 5, 10},
                              std::array{-10, 0, kMax, 10}, std::array{0, kMin, 10, 10}})
        EXPECT_THROW(SaveScreenRectAsJpeg(l, t, r, b, 75, dir / "bad.jpg"), ECorvane);
    // Still the first request, so bad rectangles are refused before the grabber is called.
    EXPECT_EQ(grabber->asked, (std::vector<int>{10, 20, 100, 50}));
    // Here the rectangle is fine and the JPEG quality of 0 is what must be refused.
    EXPECT_THROW(SaveScreenRectAsJpeg(0, 0, 10, 10, 0, dir / "bad.jpg"), ECorvane);
    EXPECT_FALSE(platform::ReadWholeFile(dir / "bad.jpg"));
    platform::SetScreenGrabber(nullptr);
}

TEST(Snapshot, HeadlessIsAClearError) {
    TempDir dir;
    ::setenv("CORVANE_HEADLESS", "1", 1);
    platform::SetScreenGrabber(nullptr);
    try {
        SaveScreenRectAsJpeg(0, 0, 10, 10, 75, dir / "shot.jpg");
        // This does not end the test, so the check for a leftover file still runs.
        ADD_FAILURE() << "a snapshot without a display succeeded";
    } catch (const ECorvane& e) {
        EXPECT_NE(std::string(e.what()).find("display"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(platform::ReadWholeFile(dir / "shot.jpg"));
}

TEST(ErrorBox, GoesToTheSinkAsATopMostErrorAndToTheLog) {
    TempDir dir;
    // The folder is set and the writer reset before logging is turned on, so the entry lands in
    // this test's folder.
    SetLogFolderForTests(dir / "Temp");
    ResetLogWriterForTests();
    LogEnabled = true;
    std::vector<platform::MessageBoxRequest> shown;
    platform::SetMessageBoxSink([&](const platform::MessageBoxRequest& r) {
        shown.push_back(r);
        return platform::IDOK;
    });
    ShowErrorBox("页面加载失败");
    // The sink refers to the local `shown`, so it must be removed before the test returns.
    platform::SetMessageBoxSink(nullptr);
    LogEnabled = false;

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "页面加载失败");
    EXPECT_EQ(shown[0].caption, "错误");
    // The lowest four bits of the flags hold the buttons and the next four the icon, so each group
    // is masked out and compared alone.
    EXPECT_EQ(shown[0].flags & 0xF, platform::MB_OK);
    EXPECT_EQ(shown[0].flags & 0xF0, platform::MB_ICONERROR);
    EXPECT_TRUE(shown[0].flags & 0x40000u);  // top-most
    std::string log;
    // Joins the files in the folder, so the test doesn't depend on a log file's name.
    for (const auto& e : std::filesystem::directory_iterator(dir / "Temp")) log += platform::ReadWholeFile(e.path()).value_or("");
    EXPECT_NE(log.find("页面加载失败"), std::string::npos) << log;
    SetLogFolderForTests("");
}
