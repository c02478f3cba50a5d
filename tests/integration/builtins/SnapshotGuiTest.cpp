/*
 * Checks that a page can save a picture of its own window through the Portico object. A red page
 * is shown in a window of known size, the screen is polled until the red is really there, and the
 * page's script then takes the snapshot and reports the file's path through its title. The JPEG is
 * decoded to compare its size and middle pixel with the window.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/forms/HubWindow.h"
#include "Hostcore/forms/SubBrowser.h"
#include "integration/browser_view/ViewEngine.h"
#include "platform/AtomicFile.h"
#include "platform/ScreenGrabber.h"
#include "platform/ui/Application.h"
#include "unit/platform_services/JpegSize.h"
#include "unit/platform_services/TempDir.h"
#include "unit/windows/WindowTestSupport.h"

namespace {

TEST(BuiltinsGui, APageTakesASnapshotOfItsWindow) {
    ASSERT_NO_FATAL_FAILURE(StartViewEngine());
    TempDir dir;
    ::setenv("TMPDIR", dir.path().c_str(), 1);

    std::ofstream(dir / "page.html") << R"(<html><body style="margin:0;background:#ff0000"></body></html>)";
    CreateHubWindow(false);
    TOpenNewFormSet s{};
    s.bNeedShow = 1;
    s.iWidth = 420;
    s.iHeight = 260;
    s.bHideHeadBar = 1;
    s.RunMode = TWebRunMode::RMAsAppForm;
    auto* w = new TfrmSubBrowser(&ui::Application(), s, TProcWebBrowserEventEx{nullptr, nullptr});
    w->SetUrl("file://" + dir.path() + "/page.html");
    // Once the page shows on the screen, the page asks for its window's picture.
    auto redAt = [](int x, int y) {
        // Reads a single screen pixel as red, green and blue; the wide limits allow for small
        // colour differences.
        const platform::ScreenImage pixel = platform::GetScreenGrabber()->Grab(x, y, 1, 1);
        return pixel.rgb[0] > 200 && pixel.rgb[1] < 60 && pixel.rgb[2] < 60;
    };
    ASSERT_TRUE(windows_test::PumpUntil([&] { return redAt(w->Left() + w->Width() / 2, w->Top() + w->Height() / 2); }, 30000))
        << "the page never showed";
    // The prefix makes the answer recognisable even if the returned path is empty, so a failed
    // snapshot shows up in the comparison below and not as a timeout.
    w->getCurrentCef()->ExcuteScript("document.title = 'shot:' + Portico.ScreenSnapshot('window.jpg', true, 90);");
    ASSERT_TRUE(windows_test::PumpUntil([&] { return w->lblTitle->Caption().rfind("shot:", 0) == 0; }, 30000))
        << w->lblTitle->Caption();
    EXPECT_EQ(w->lblTitle->Caption(), "shot:" + dir.path() + "/window.jpg");

    const std::optional<std::string> bytes = platform::ReadWholeFile(dir / "window.jpg");
    ASSERT_TRUE(bytes);
    const JpegPixels picture = DecodeJpeg(*bytes);
    EXPECT_EQ(picture.width, w->Width());
    EXPECT_EQ(picture.height, w->Height());
    // The fixed numbers also catch a window that did not take the size asked for, which the
    // comparison with the window alone would miss.
    EXPECT_EQ(picture.width, 420);
    EXPECT_EQ(picture.height, 260);
    // The middle of the picture is the page.
    const std::size_t mid = (static_cast<std::size_t>(picture.height / 2) * picture.width + picture.width / 2) * 3;
    // For 420 x 260 the middle is row 130, column 210, so mid is (130 * 420 + 210) * 3 = 164430.
    // JPEG is lossy, hence limits and not exact values.
    EXPECT_GT(picture.rgb[mid], 200);
    EXPECT_LT(picture.rgb[mid + 1], 60);
    EXPECT_LT(picture.rgb[mid + 2], 60);
    delete w;
    ::unsetenv("TMPDIR");
}

}  // namespace
