// The engine's view embedded in a form as the browser window embeds it: keys typed over the
// page reach the form first, and the page lives on when the form's native window is made anew.
#include "integration/engine/EngineHarness.h"
#include "integration/ui/DesktopPrograms.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/StdControls.h"

using namespace ui;
using namespace enginetest;
using desktop_test::XdoTool;

namespace {

// Counts on its own (a reload would start again at 0) and shows the keys it gets.
const char* kCounterPage = R"(<!DOCTYPE html><html><body style="margin:0;background:#00f">
<input id="box" style="width:300px">
<script>
var n = 0, keys = '';
setInterval(function() { n++; document.title = 'n=' + n + ' keys=' + keys; }, 50);
document.addEventListener('keydown', function(e) { keys += '[' + e.key + ']'; });
document.getElementById('box').focus();
</script></body></html>)";

int CountOf(const std::string& title) {
    auto at = title.find("n=");
    return at == std::string::npos ? -1 : std::atoi(title.c_str() + at + 2);
}

class EmbeddedView : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under Xvfb)";
        ASSERT_TRUE(InitPresenter());
        ASSERT_TRUE(desktop_test::StartWindowManager(wm));
        ASSERT_NE(Engine(), nullptr) << "engine did not start";
        ServePage("/counter.html", TServed{200, "OK", "text/html", {}, kCounterPage});
        form = Application().CreateForm<TForm>();
        form->SetBorderStyle(TFormBorderStyle::bsNone);
        form->SetBounds(100, 100, 400, 300);
        host = new TPanel(form);
        host->SetParent(form);
        host->SetAlign(TAlign::alClient);
        form->Show();
        client = new TTestClient;
        engine::TCefBrowserSettings settings;
        ASSERT_TRUE(Engine()->browser_create(GetPresenter()->ContainerWidget(*host), client.get(),
                                             "cvtest://app/counter.html", &settings));
        ASSERT_TRUE(RunUntil([&] { return Count() >= 3; })) << "the page does not count";
    }
    void TearDown() override {
        ResetApplicationForTests();
        RunFor(50);
    }
    int Count() const { return client->titles.empty() ? -1 : CountOf(client->titles.back()); }
    std::string Title() const { return client->titles.empty() ? "" : client->titles.back(); }

    desktop_test::TProgram wm;
    TForm* form = nullptr;
    TPanel* host = nullptr;
    engine::CefRefPtr<TTestClient> client;
};

}  // namespace

TEST_F(EmbeddedView, KeysOverThePageReachTheFormsPreviewFirst) {
    std::vector<std::pair<WORD, TShiftState>> previewed;
    form->KeyPreview = true;
    form->OnKeyDown = [&](TComponent*, WORD& key, TShiftState shift) {
        previewed.emplace_back(key, shift);
        if (key == VK_F10 && shift == (ssCtrl | ssShift)) key = 0;  // the form's own shortcut
    };
    // A click into the page gives the view the keyboard.
    ASSERT_EQ(XdoTool({"mousemove", "150", "110", "click", "1"}), 0);
    RunFor(300);
    ASSERT_EQ(XdoTool({"key", "--delay", "50", "ctrl+shift+F10", "x"}), 0);
    ASSERT_TRUE(RunUntil([&] { return Title().find("[x]") != std::string::npos; }, 5000)) << Title();
    // The shortcut went to the form and stopped there; the plain key went on to the page.
    EXPECT_NE(std::find(previewed.begin(), previewed.end(), std::pair<WORD, TShiftState>(VK_F10, ssCtrl | ssShift)),
              previewed.end());
    EXPECT_NE(std::find(previewed.begin(), previewed.end(), std::pair<WORD, TShiftState>('X', 0)), previewed.end());
    EXPECT_EQ(Title().find("F10"), std::string::npos) << Title();
}

TEST_F(EmbeddedView, PageLivesOnWhenTheFormsWindowIsMadeAnew) {
    struct Case {
        const char* what;
        std::function<void()> recreate;
    };
    const Case cases[] = {
        {"a border while minimised", [&] { form->SetBorderStyle(TFormBorderStyle::bsSizeable); }},
        {"no border again", [&] { form->SetBorderStyle(TFormBorderStyle::bsNone); }},
        {"asked for", [&] { form->RecreateWnd(); }},
    };
    int loads = client->loadStarts;
    for (const auto& c : cases) {
        HWND before = form->Handle();
        int count = Count();
        c.recreate();
        EXPECT_NE(form->Handle(), before) << c.what;
        // Counting on from where it was: the same page, not a reloaded one.
        EXPECT_TRUE(RunUntil([&] { return Count() >= count + 5; }, 5000)) << c.what << ": " << Title();
        EXPECT_FALSE(client->closed) << c.what;
        EXPECT_EQ(client->loadStarts, loads) << c.what;
    }
    // Still shown in the form: its blue page where the form is.
    TBitmap32 shot;
    form->PaintTo(shot);
    ASSERT_EQ(shot.Width(), 400);
    EXPECT_EQ(shot.Pixel(200, 200) & 0xFFFFFF, 0x0000FFu);
}
