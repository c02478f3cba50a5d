/*
 * Checks how X11 keysyms turn into Windows virtual keys, and how one key input travels through a
 * form as Windows messages and handler calls. DeliverKey gets a KeyForm and a TKeyInput; the
 * form's procedure logs the raw messages before passing them on, while its handlers log to a
 * second string. Comparing both strings shows the order of the steps and where a preview setting
 * or a consumed key cuts them short.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Presenter.h"

using namespace ui;

namespace {

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override { SetPresenterForTests(nullptr); }
    void TearDown() override { ResetApplicationForTests(); }
};

// Writes down the key messages that reach its procedure and what its handlers were told.
class KeyForm : public TForm {
public:
    explicit KeyForm(TComponent* owner) : TForm(owner) {
        OnKeyDown = [this](TComponent*, WORD& key, TShiftState shift) {
            // The shift state prints as a number: in the cases below ssShift gives 1, ssAlt 2 and
            // ssCtrl 4, so Ctrl+Shift reads 5. A negative GetKeyState means the key counts as down
            // at this moment, marked with ^.
            seen += "down:" + std::to_string(key) + "/" + std::to_string(shift) +
                    (GetKeyState(VK_CONTROL) < 0 ? "^" : "") + " ";
            // The key comes by reference, so zeroing it is how a handler takes it; the character
            // message must then not follow.
            if (zeroKey) key = 0;
        };
        OnKeyUp = [this](TComponent*, WORD& key, TShiftState shift) {
            seen += "up:" + std::to_string(key) + "/" + std::to_string(shift) + " ";
        };
        OnKeyPress = [this](TComponent*, char16_t& ch) {
            seen += "press:" + std::to_string(int(ch)) + " ";
            if (zeroChar) ch = 0;
        };
    }
    std::string messages, seen;
    bool zeroKey = false, zeroChar = false;

protected:
    void WndProc(TMessage& m) override {
        // Logging comes before the base class call, so a key that a handler then takes still shows
        // up in the list.
        if (m.Msg >= WM_KEYDOWN && m.Msg <= WM_SYSCHAR) {
            char buf[64];
            // The message number prints in hex and the key in decimal. Bit 29 is Alt held, bit 30
            // the key was already down, bit 31 a release, so letting go of A reads "101:65:pu".
            std::snprintf(buf, sizeof buf, "%X:%d:%s%s%s ", unsigned(m.Msg), int(m.WParam), (m.LParam & (1 << 29)) ? "a" : "",
                          (m.LParam & (1 << 30)) ? "p" : "", (m.LParam & (1u << 31)) ? "u" : "");
            messages += buf;
        }
        TForm::WndProc(m);
    }
};

}  // namespace

TEST_F(Keyboard, KeysymsBecomeWindowsVirtualKeys) {
    // Both letter cases give the capital's code, and left and right modifiers give one common key.
    // Zero is the answer for a keysym without a virtual key of its own, such as a dead accent.
    const std::pair<unsigned, WORD> cases[] = {
        {XK_a, 'A'}, {XK_Z, 'Z'}, {XK_7, '7'}, {XK_F1, VK_F1}, {XK_F10, VK_F10}, {XK_F24, VK_F24},
        {XK_KP_5, VK_NUMPAD0 + 5}, {XK_KP_Enter, VK_RETURN}, {XK_Return, VK_RETURN}, {XK_Escape, VK_ESCAPE},
        {XK_Shift_R, VK_SHIFT}, {XK_Control_L, VK_CONTROL}, {XK_Alt_L, VK_MENU}, {XK_ISO_Left_Tab, VK_TAB},
        {XK_minus, VK_OEM_MINUS}, {XK_bracketleft, VK_OEM_4}, {XK_KP_Delete, VK_DELETE}, {XK_Page_Down, VK_NEXT},
        {XK_dead_acute, 0}, {XK_exclam, 0},
    };
    for (auto [keysym, vk] : cases) EXPECT_EQ(VirtualKeyOfKeysym(keysym), vk) << std::hex << keysym;
}

TEST_F(Keyboard, KeyMessagesReachTheProcedureAndHandlersAsWindowsSendsThem) {
    struct Case {
        const char* what;
        TKeyInput in;
        bool keyPreview, zeroKey, zeroChar;
        std::string messages, seen;
        bool taken;
    };
    const Case cases[] = {
        {"shifted letter", {true, 'A', ssShift, u"A", 30}, false, false, false, "100:65: 102:65: ", "down:65/1 press:65 ", false},
        {"held down", {true, 'A', 0, u"a", 30, true}, false, false, false, "100:65:p 102:97:p ", "down:65/0 press:97 ", false},
        {"release", {false, 'A', 0, u"", 30}, false, false, false, "101:65:pu ", "up:65/0 ", false},
        {"ctrl+shift+F10 over a view, previewed", {true, VK_F10, ssCtrl | ssShift, u"", 68, false, true}, true, false, false,
         "100:121: ", "down:121/5^ ", false},
        {"previewed and taken", {true, VK_F10, ssCtrl | ssShift, u"", 68, false, true}, true, true, false, "100:121: ",
         "down:121/5^ ", true},
        {"over a view without preview: the procedure only", {true, 'B', 0, u"b", 48, false, true}, false, false, false,
         "100:66: 102:98: ", "", false},
        {"alt+x: the system messages", {true, 'X', ssAlt, u"x", 45}, false, false, false, "104:88:a 106:120:a ",
         "down:88/2 press:120 ", false},
        {"F10 alone is a system key", {true, VK_F10, 0, u"", 68}, false, false, false, "104:121: ", "down:121/0 ", false},
        {"ctrl+alt is not", {true, 'Q', ssCtrl | ssAlt, u"@", 16}, false, false, false, "100:81:a 102:64:a ",
         "down:81/6^ press:64 ", false},
        {"taken key types nothing", {true, 'C', 0, u"c", 46}, false, true, false, "100:67: ", "down:67/0 ", true},
        {"taken char", {true, 'D', 0, u"d", 32}, false, false, true, "100:68: 102:100: ", "down:68/0 press:100 ", true},
    };
    for (const auto& c : cases) {
        // Both logs only grow, so each case needs a fresh form.
        auto* f = Application().CreateForm<KeyForm>();
        f->KeyPreview = c.keyPreview;
        f->zeroKey = c.zeroKey;
        f->zeroChar = c.zeroChar;
        EXPECT_EQ(DeliverKey(*f, c.in), c.taken) << c.what;
        EXPECT_EQ(f->messages, c.messages) << c.what;
        EXPECT_EQ(f->seen, c.seen) << c.what;
        delete f;
    }
    // Once released, no key counts as down.
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
    EXPECT_EQ(GetKeyState('A'), 0);
}
