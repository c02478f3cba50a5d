/*
 * Checks the page call that saves a picture of the screen or of the window as a JPEG and replies
 * with its path. A grabber with computed pixels replaces the real screen, and TMPDIR points to a
 * folder of the test's own, so names, rectangles and file content can all be predicted. Both are
 * process-wide settings, which the fixture undoes at the end.
 */
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "BuiltinsFixture.h"
#include "Hostcore/forms/MainForm.h"
#include "platform/AtomicFile.h"
#include "platform/Jpeg.h"
#include "platform/ScreenGrabber.h"

namespace {

// Screen pixels made from the rectangle asked for, so that a file shows which one it was.
struct TPatternGrabber : platform::ScreenGrabber {
    std::vector<std::string> grabs;
    platform::ScreenImage Grab(int left, int top, int width, int height) override {
        grabs.push_back(std::to_string(left) + "," + std::to_string(top) + " " + std::to_string(width) + "x" +
                        std::to_string(height));
        return Image(left, top, width, height);
    }
    // Static and without recording, so a test can rebuild the expected picture without adding to
    // `grabs`.
    static platform::ScreenImage Image(int left, int top, int width, int height) {
        platform::ScreenImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
        // The corner shifts every byte: at 0,0 the data starts 0, 7, 14, at 40,30 it starts 70,
        // 77, 84. The cast wraps values above 255.
        for (std::size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = static_cast<std::uint8_t>(i * 7 + left + top);
        return image;
    }
};

class SnapshotTest : public BuiltinsTest {
protected:
    void SetUp() override {
        BuiltinsTest::SetUp();
        const char* old = std::getenv("TMPDIR");
        // Copied, because the pointer from getenv may become invalid once setenv changes the
        // variable. An empty optional means it was unset, and TearDown then unsets it again.
        if (old) savedTmp = old;
        // The trailing slash matters: expected replies are built as `tmp` plus the file name.
        tmp = dir / "tmp/";
        std::filesystem::create_directories(tmp);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        grabber = std::make_shared<TPatternGrabber>();
        platform::SetScreenGrabber(grabber);
        // These bounds are the "40,30 300x200" that the window cases expect.
        window->SetBounds(40, 30, 300, 200);
    }
    void TearDown() override {
        platform::SetScreenGrabber(nullptr);
        if (savedTmp) ::setenv("TMPDIR", savedTmp->c_str(), 1);
        else ::unsetenv("TMPDIR");
        BuiltinsTest::TearDown();
    }
    std::size_t FilesInTmp() const {
        // A default-made iterator marks the end, so the distance is the number of entries.
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tmp), {}));
    }
    std::string tmp;
    std::optional<std::string> savedTmp;
    std::shared_ptr<TPatternGrabber> grabber;
};

// The second argument chooses the window (true) or the whole screen (false or absent). Quality is
// 85 unless given: 300 keeps its low byte, 300 - 256 = 44, likewise 356 gives 100, and 0 is raised
// to 1.
TEST_F(SnapshotTest, NamesRectanglesAndQuality) {
    struct Case {
        std::vector<TArg> args;
        const char* file;  // "*" a new temporary name
        const char* rect;
        int quality;
    } cases[] = {
        {{}, "*", "0,0 1600x1000", 85},
        // One argument: the name is ignored.
        {{"one.jpg"}, "*", "0,0 1600x1000", 85},
        {{"", true}, "*", "40,30 300x200", 85},
        {{"screen.jpg", false}, "screen.jpg", "0,0 1600x1000", 85},
        {{"win.JPEG", true, 40}, "win.JPEG", "40,30 300x200", 40},
        // The quality's low byte, within the encoder's range.
        {{"low.jpg", true, 300}, "low.jpg", "40,30 300x200", 44},
        {{"top.jpg", true, 356}, "top.jpg", "40,30 300x200", 100},
        {{"zero.jpg", true, 0}, "zero.jpg", "40,30 300x200", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.args.size()) + " arguments, " + c.file);
        grabber->grabs.clear();
        const std::optional<std::string> reply = CallSync("ScreenSnapshot", c.args);
        ASSERT_TRUE(reply);
        if (std::string(c.file) == "*") {
            EXPECT_EQ(reply->rfind(tmp + "{", 0), 0u) << *reply;
            // A temporary name is 38 characters, braces included, plus the 4 of ".jpg".
            EXPECT_EQ(reply->size(), tmp.size() + 38 + 4) << *reply;
            EXPECT_EQ(reply->substr(reply->size() - 4), ".jpg");
        } else {
            EXPECT_EQ(*reply, tmp + c.file);
        }
        ASSERT_EQ(grabber->grabs, std::vector<std::string>{c.rect});
        int left = 0, top = 0, width = 0, height = 0;
        std::sscanf(c.rect, "%d,%d %dx%d", &left, &top, &width, &height);
        // Comparing whole files covers rectangle and quality together, since the expected bytes
        // come from the same encoder.
        EXPECT_EQ(platform::ReadWholeFile(*reply), platform::EncodeJpeg(TPatternGrabber::Image(left, top, width, height), c.quality))
            << "the file is the rectangle at that quality";
    }
}

// The names try a drive path, an absolute path, a parent folder, a subfolder, another type, a
// second extension and a bare "..". Refusal must come before the capture, so the grabber records
// nothing.
TEST_F(SnapshotTest, NamesOutsideTheTemporaryFolderOrOfOtherTypesAreRefused) {
    const char* names[] = {"D:\\shot.jpg", "/etc/shot.jpg", "../shot.jpg", "sub/shot.jpg", "shot.png", "shot.jpg.sh", ".."};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CallSync("ScreenSnapshot", {name, true}), "") << "an empty reply at once";
    }
    EXPECT_TRUE(grabber->grabs.empty());
    EXPECT_EQ(FilesInTmp(), 0u);
}

TEST_F(SnapshotTest, AFailedCaptureRepliesEmptyAndLeavesNoFile) {
    platform::SetScreenGrabber(nullptr);  // no display: every grab fails
    // The name is acceptable, so the empty reply comes from the failed grab, and not even an empty
    // file may remain.
    EXPECT_EQ(CallSync("ScreenSnapshot", {"shot.jpg", false}), "");
    EXPECT_EQ(FilesInTmp(), 0u);
}

}  // namespace
