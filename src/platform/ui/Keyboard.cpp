/*
 * Translates X keysyms to virtual-key codes and turns one key press or release into the messages a
 * form gets. DeliverKey updates the shared table of held keys before it sends anything, so a
 * handler that calls GetKeyState sees the state as of that event. The form answers through a flag
 * that DeliverKey clears first and reads between and after the messages.
 */
#include "platform/ui/Keyboard.h"

#include <X11/keysym.h>

#include <array>
#include <atomic>

#include "platform/ui/Form.h"

namespace ui {

namespace {

// Keys that are down as far as the delivered messages tell (main thread).
std::array<bool, 256> gDown{};

struct Range {
    unsigned first, last;
    WORD vk;
};

// Runs of keysyms with consecutive codes.
constexpr Range kRanges[] = {
    {XK_a, XK_z, 'A'},         {XK_A, XK_Z, 'A'},           {XK_0, XK_9, '0'},
    {XK_F1, XK_F24, VK_F1},    {XK_KP_0, XK_KP_9, VK_NUMPAD0},
};

struct One {
    unsigned keysym;
    WORD vk;
};

constexpr One kKeys[] = {
    {XK_BackSpace, VK_BACK}, {XK_Tab, VK_TAB}, {XK_ISO_Left_Tab, VK_TAB}, {XK_Clear, VK_CLEAR},
    {XK_Return, VK_RETURN}, {XK_KP_Enter, VK_RETURN}, {XK_Shift_L, VK_SHIFT}, {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL}, {XK_Control_R, VK_CONTROL}, {XK_Alt_L, VK_MENU}, {XK_Alt_R, VK_MENU},
    {XK_ISO_Level3_Shift, VK_MENU}, {XK_Pause, VK_PAUSE}, {XK_Caps_Lock, VK_CAPITAL}, {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE}, {XK_Prior, VK_PRIOR}, {XK_Next, VK_NEXT}, {XK_End, VK_END}, {XK_Home, VK_HOME},
    {XK_Left, VK_LEFT}, {XK_Up, VK_UP}, {XK_Right, VK_RIGHT}, {XK_Down, VK_DOWN}, {XK_Print, VK_SNAPSHOT},
    {XK_Insert, VK_INSERT}, {XK_Delete, VK_DELETE}, {XK_Super_L, VK_LWIN}, {XK_Super_R, VK_RWIN},
    {XK_Menu, VK_APPS}, {XK_KP_Multiply, VK_MULTIPLY}, {XK_KP_Add, VK_ADD}, {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Decimal, VK_DECIMAL}, {XK_KP_Divide, VK_DIVIDE}, {XK_Num_Lock, VK_NUMLOCK},
    {XK_Scroll_Lock, VK_SCROLL}, {XK_semicolon, VK_OEM_1}, {XK_equal, VK_OEM_PLUS}, {XK_comma, VK_OEM_COMMA},
    {XK_minus, VK_OEM_MINUS}, {XK_period, VK_OEM_PERIOD}, {XK_slash, VK_OEM_2}, {XK_grave, VK_OEM_3},
    {XK_bracketleft, VK_OEM_4}, {XK_backslash, VK_OEM_5}, {XK_bracketright, VK_OEM_6},
    {XK_apostrophe, VK_OEM_7},
    // The keypad without Num Lock.
    {XK_KP_Home, VK_HOME}, {XK_KP_End, VK_END}, {XK_KP_Left, VK_LEFT}, {XK_KP_Right, VK_RIGHT},
    {XK_KP_Up, VK_UP}, {XK_KP_Down, VK_DOWN}, {XK_KP_Prior, VK_PRIOR}, {XK_KP_Next, VK_NEXT},
    {XK_KP_Insert, VK_INSERT}, {XK_KP_Delete, VK_DELETE},
};

void SetModifiers(TShiftState shift) {
    gDown[VK_SHIFT] = (shift & ssShift) != 0;
    gDown[VK_CONTROL] = (shift & ssCtrl) != 0;
    gDown[VK_MENU] = (shift & ssAlt) != 0;
}

}  // namespace

// Runs are tried first, then the single keys. XK_c is 2 past XK_a, so it gives 'A' + 2 = 'C'; XK_C
// gives the same through the second run.
WORD VirtualKeyOfKeysym(unsigned keysym) {
    for (const auto& r : kRanges)
        if (keysym >= r.first && keysym <= r.last) return static_cast<WORD>(r.vk + (keysym - r.first));
    for (const auto& k : kKeys)
        if (k.keysym == keysym) return k.vk;
    return 0;
}

// 0x8000 becomes -32768 as a 16-bit value, so a caller may test for a negative result. Codes
// outside 0 to 255 count as up.
std::int16_t GetKeyState(int vk) {
    if (vk < 0 || vk >= static_cast<int>(gDown.size())) return 0;
    return gDown[static_cast<std::size_t>(vk)] ? static_cast<std::int16_t>(0x8000) : 0;
}

bool DeliverKey(TForm& form, const TKeyInput& in) {
    // A disabled form (another one is modal) takes no keys, and neither does what it holds.
    if (!form.Enabled()) return true;
    // Modifiers go first, so that when the key is itself a modifier, its own press or release on
    // the next line wins over the shift state sent with it.
    SetModifiers(in.Shift);
    if (in.Key != 0) gDown[in.Key & 0xFF] = in.Down;
    bool ctrl = (in.Shift & ssCtrl) != 0;
    // Alt without Ctrl (Ctrl+Alt is AltGr's characters) and F10 make the "system" key messages.
    bool sys = ((in.Shift & ssAlt) && !ctrl) || (in.Key == VK_F10 && !ctrl);
    // Packs the classic key data: repeat count 1, scan code from bit 16, Alt in bit 29, was-down
    // in bit 30, release in bit 31. Releasing scan code 0x1E without Alt gives 0xC01E0001.
    auto lp = static_cast<LPARAM>(1u | ((in.ScanCode & 0xFFu) << 16) | ((in.Shift & ssAlt) ? 1u << 29 : 0u) |
                                  ((in.Repeat || !in.Down) ? 1u << 30 : 0u) | (!in.Down ? 1u << 31 : 0u));
    form.keyForeignFocus_ = in.ForeignFocus;
    form.keyTaken_ = false;
    if (!in.Down) {
        form.Perform(sys ? WM_SYSKEYUP : WM_KEYUP, in.Key, lp);
    } else {
        form.Perform(sys ? WM_SYSKEYDOWN : WM_KEYDOWN, in.Key, lp);
        for (char16_t ch : in.Text) {
            // Tested before each unit, so taking the key down or one character also stops the
            // characters after it.
            if (form.keyTaken_) break;
            form.Perform((in.Shift & ssAlt) && !ctrl ? WM_SYSCHAR : WM_CHAR, ch, lp);
        }
    }
    // The form is still used from here on, so no handler may destroy it during the messages.
    bool taken = form.keyTaken_;
    form.keyForeignFocus_ = false;
    if (in.Key != 0 && !in.Down) gDown[in.Key & 0xFF] = false;
    return taken;
}

}  // namespace ui
