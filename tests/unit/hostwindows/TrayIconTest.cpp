/*
 * Checks a tray icon from its plain records up to the icon of the main window. The record builders
 * are called directly, to see how texts are cut to byte limits and which flags are set. A
 * TCnTrayIcon is then driven by calls and raw mouse messages, and the effects are read from the
 * status icon behind Tray(), the callbacks and the menu's pop-up count. The last tests add a real
 * main form, to follow hiding, minimising and opening again. The fixture holds the mouse at 100,50
 * with no button down, so click and pop-up positions are known.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Hostcore/forms/CnTrayIcon.h"
#include "Hostcore/forms/TrayIconRecords.h"
#include "Hostcore/forms/WindowTrayIcon.h"
#include "WindowsFixture.h"
#include "platform/WinTypes.h"

namespace {

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

ui::TPicture Square() {
    ui::TPicture p;
    p.Assign(ui::TBitmap32(16, 16));
    return p;
}

TEST(TrayIconRecords, TipIsTheShortHintCutOnACharacterBoundary) {
    // The limit is 63 bytes, not characters, and the hint ends at the bar. "a" with 21 three-byte
    // characters makes 64 bytes, so one whole character goes and 61 remain; two bytes stay unused
    // rather than hold part of a character.
    const struct {
        std::string hint, tip;
    } cases[] = {{"报税|more text", "报税"},
                 {"plain", "plain"},
                 {"|only after the bar", ""},
                 {Repeat("a", 70), Repeat("a", 63)},
                 // 22 three-byte characters are 66 bytes: 21 fit, never a piece of the 22nd.
                 {Repeat("税", 22), Repeat("税", 21)},
                 {"a" + Repeat("税", 21), "a" + Repeat("税", 20)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        const TTrayIconRecord r = FillIconRecord(c.hint, true, 7);
        EXPECT_EQ(r.szTip, c.tip);
        // Never the balloon flag: changing the icon must not touch a showing balloon.
        EXPECT_EQ(r.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
    }
}

TEST(TrayIconRecords, BalloonTextsAreCutAndTheTypeGivesTheFlag) {
    // The title has the same 63-byte limit: 3 for the first character and 60 for the x's. The text
    // may hold 255 bytes, so of 90 characters (270 bytes) 85 are left.
    const TBalloonRecord r = FillBalloonRecord("题" + Repeat("x", 70), Repeat("税", 90), TBalloonType::btWarning, 3000, true);
    EXPECT_EQ(r.szInfoTitle, "题" + Repeat("x", 60));
    EXPECT_EQ(r.szInfo, Repeat("税", 85));  // 255 bytes
    // The tip flag is absent, so showing a balloon leaves the icon's tip as it is.
    EXPECT_EQ(r.uFlags, NIF_ICON | NIF_INFO);
    EXPECT_EQ(r.uTimeOut, 3000);
    // The flag is looked up by type and is not the position in this list: error gives 3, info 1
    // and warning 2, as Windows numbers its balloon icons.
    const struct {
        TBalloonType type;
        std::uint32_t flag;
    } types[] = {{TBalloonType::btNone, 0}, {TBalloonType::btError, 3}, {TBalloonType::btInfo, 1}, {TBalloonType::btWarning, 2}};
    for (const auto& t : types) EXPECT_EQ(FillBalloonRecord("t", "v", t.type, 1, true).dwInfoFlags, t.flag);
}

class TrayIconTest : public WindowsTest {
protected:
    void SetUp() override {
        WindowsTest::SetUp();
        // These hooks outlive a single test, so the teardown has to set them back to null or later
        // tests would read this fixed mouse.
        ui::SetMouseForTests([] { return ui::TPoint{100, 50}; }, [] { return false; });
    }
    void TearDown() override {
        ui::SetMouseForTests(nullptr, nullptr);
        WindowsTest::TearDown();
    }
};

TEST_F(TrayIconTest, AnIconIsShownOnlyWithAPictureAndFollowsActiveHintAndIcon) {
    TCnTrayIcon icon(nullptr);
    // Active is the wish and Added the outcome: the icon is active from the start, but it is added
    // only once there is a picture as well.
    EXPECT_TRUE(icon.Active());
    icon.SetHint("报税|details");
    EXPECT_FALSE(icon.Added()) << "an empty icon is never added";
    EXPECT_FALSE(icon.Tray().Visible());
    icon.SetIcon(Square());
    EXPECT_TRUE(icon.Added());
    EXPECT_TRUE(icon.Tray().Visible());
    EXPECT_EQ(icon.Tray().Hint(), "报税");
    icon.HideIcon();
    EXPECT_FALSE(icon.Tray().Visible());
    icon.ShowIcon();
    EXPECT_TRUE(icon.Tray().Visible());
    icon.SetIcon(ui::TPicture{});
    EXPECT_FALSE(icon.Added()) << "an icon without a picture is taken away";

    // Blinking swaps pictures; the balloon shown before is not shown again nor cleared.
    icon.SetIcon(Square());
    icon.BalloonHint("标题", "正文", TBalloonType::btInfo, 3000);
    // Turns 0 and 2 take the picture away, 1 and 3 bring it back, so the loop removes and adds the
    // icon twice and ends with it shown.
    for (int i = 0; i < 4; ++i) icon.SetIcon(i % 2 ? Square() : ui::TPicture{});
    EXPECT_EQ(icon.Tray().BalloonCount(), 1);
    EXPECT_EQ(icon.Tray().LastBalloon().title, "标题");
    EXPECT_EQ(icon.Tray().LastBalloon().type, 1);
}

TEST_F(TrayIconTest, MouseMessagesFollowTheClickMenuAndDefaultItemRules) {
    enum : ui::UINT { LDown = 0x201, LUp = 0x202, LDbl = 0x203, RDown = 0x204, RUp = 0x205 };
    // Each row lists the expected events in order, with the button's number after the name. A
    // click needs a press seen by the icon first and is reported between down and up. A menu that
    // pops up by itself takes the place of the right click, and an enabled default item takes the
    // place of the double-click event; both double-click rows report the press after it. A
    // disabled icon reports nothing and opens nothing.
    struct Case {
        const char* name;
        std::vector<ui::UINT> messages;
        bool autoPopup, defaultEnabled, enabled;
        std::vector<std::string> events;
        int popups;
    } cases[] = {
        {"left click", {LDown, LUp}, true, true, true, {"down1", "click1", "up1"}, 0},
        {"pressed elsewhere, released here", {LUp}, true, true, true, {"up1"}, 0},
        {"right click opens the menu", {RDown, RUp}, true, true, true, {"down2", "up2"}, 1},
        {"right click, no automatic pop-up", {RDown, RUp}, false, true, true, {"down2", "click2", "up2"}, 0},
        {"double click runs the default item", {LDbl}, true, true, true, {"item", "down1"}, 0},
        {"double click without an enabled default", {LDbl}, true, false, true, {"dbl", "down1"}, 0},
        {"disabled icon", {LDown, LUp, LDbl}, true, true, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> events;
        // Menu and icon are new for each row, so a press left over from one row cannot turn the
        // next release into a click. The menu is declared before the icon and so is destroyed
        // after it.
        ui::TPopupMenu menu(nullptr);
        menu.AutoPopup = c.autoPopup;
        menu.Items.Add("first");
        ui::TMenuItem* open = menu.Items.Add("open");
        open->Default = true;
        open->Enabled = c.defaultEnabled;
        open->OnClick = [&](ui::TComponent*) { events.push_back("item"); };
        TCnTrayIcon icon(nullptr);
        icon.SetIcon(Square());
        icon.SetPopupMenu(&menu);
        icon.SetEnabled(c.enabled);
        auto b = [](TMouseButton m) { return std::to_string(static_cast<int>(m)); };
        icon.OnMouseDown = [&](TCnTrayIcon*, TMouseButton m, ui::TShiftState, int, int) { events.push_back("down" + b(m)); };
        icon.OnMouseUp = [&](TCnTrayIcon*, TMouseButton m, ui::TShiftState, int, int) { events.push_back("up" + b(m)); };
        icon.OnClick = [&](TCnTrayIcon*, TMouseButton m, ui::TShiftState, int x, int y) {
            events.push_back("click" + b(m));
            EXPECT_EQ(x, 100);
            EXPECT_EQ(y, 50);
        };
        icon.OnDblClick = [&](TCnTrayIcon*) { events.push_back("dbl"); };
        for (ui::UINT m : c.messages) icon.TrayMessage(m);
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(menu.PopupCount(), c.popups);
        // The menu opens 6 to the left of the mouse and 3 above it: 100,50 becomes 94,47.
        if (c.popups) EXPECT_EQ(menu.LastPopupPoint(), (ui::TPoint{94, 47}));
    }
}

TEST_F(TrayIconTest, APopupMenuFreedFirstIsForgotten) {
    TCnTrayIcon icon(nullptr);
    icon.SetIcon(Square());
    auto* menu = new ui::TPopupMenu(nullptr);
    icon.SetPopupMenu(menu);
    // Nobody tells the icon to let go of the menu, so it has to notice the deletion itself.
    // Otherwise the right click below would open a freed object.
    delete menu;
    EXPECT_EQ(icon.PopupMenu(), nullptr);
    icon.TrayMessage(0x204);
    icon.TrayMessage(0x205);  // no menu to open: an ordinary click, no crash
}

TEST_F(TrayIconTest, HidingAndShowingTheApplicationKeepsTheMainFormsState) {
    TfrmSubBrowser* w = Open(ShownSet());
    // The icon is given no form. It finds the window to hide and show through the application's
    // main form, which therefore has to be set first.
    ui::Application().SetMainForm(w);
    TCnTrayIcon icon(nullptr);
    w->SetWindowState(ui::TWindowState::wsMaximized);
    icon.HideApplication();
    EXPECT_FALSE(w->Visible());
    icon.ShowApplication();
    EXPECT_TRUE(w->Visible());
    EXPECT_EQ(w->WindowState(), ui::TWindowState::wsMaximized);

    // Already minimised: the state of the earlier call stays remembered.
    w->SetWindowState(ui::TWindowState::wsMinimized);
    // Hiding must not note "minimised" over the remembered "maximised", or the window would come
    // back minimised.
    icon.HideApplication();
    icon.ShowApplication();
    EXPECT_EQ(w->WindowState(), ui::TWindowState::wsMaximized);

    // AutoHide: minimising the application window hides it to the tray.
    w->SetWindowState(ui::TWindowState::wsNormal);
    icon.AutoHide = true;
    // The command goes to the application window and not to the icon, so AutoHide works only if
    // the icon watches that window's messages.
    ui::Application().Perform(platform::WM_SYSCOMMAND, ui::SC_MINIMIZE, 0);
    EXPECT_FALSE(w->Visible());
    EXPECT_TRUE(ui::Application().Minimized());
}

TEST_F(TrayIconTest, TheMainWindowsIconOpensTheApplicationAndBlinksWithABlankPicture) {
    TfrmSubBrowser* w = Open(ShownSet());
    ui::Application().SetMainForm(w);
    ui::Application().SetTitle("报税");
    TWindowTrayIcon tray(*w);
    EXPECT_FALSE(tray.Icon().Tray().Visible()) << "shown when the window says so";
    EXPECT_EQ(tray.Icon().PopupMenu(), w->pmTray);
    tray.SetVisible(true);
    EXPECT_TRUE(tray.Icon().Tray().Visible());
    EXPECT_EQ(tray.Icon().Tray().Hint(), "报税");
    tray.ShowBalloon("报税", "欢迎使用报税", 1, 3000);
    EXPECT_EQ(tray.Icon().Tray().LastBalloon().text, "欢迎使用报税");
    // What the status icon reports (a click) opens the application.
    ui::Application().Minimize();
    // Stops the test here if the window is still visible, because the click below would then prove
    // nothing.
    ASSERT_FALSE(w->Visible());
    tray.Icon().Tray().Click();
    EXPECT_TRUE(w->Visible());
    // Blinking: a blank picture in turn with the icon; it stays shown, no second balloon.
    tray.ShowEmptyIcon(true);
    EXPECT_TRUE(tray.Icon().Added());
    // The top byte of a pixel is its alpha. The blank picture is a real bitmap with alpha 0 at
    // this point; an empty TPicture would take the icon out of the tray, and each blink would
    // remove and add it.
    EXPECT_EQ(tray.Icon().Tray().Icon().Bitmap().Pixel(0, 0) >> 24, 0u);
    tray.ShowEmptyIcon(false);
    EXPECT_EQ(tray.Icon().Tray().Icon().Bitmap().Pixel(0, 0) >> 24, 255u);
    EXPECT_EQ(tray.Icon().Tray().BalloonCount(), 1);
}

}  // namespace
