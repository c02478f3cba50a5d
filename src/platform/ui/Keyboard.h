#pragma once
// Keys as Windows gives them: virtual-key codes, the shift state, the key messages a form's
// window procedure gets (key down, char, key up; the "system" forms while Alt is held without
// Ctrl) and the state of a key while its message is handled.
#include <cstdint>
#include <string>

#include "platform/ui/UiTypes.h"

namespace ui {

using WORD = std::uint16_t;

// Shift state bits, in the order of the classic set.
using TShiftState = std::uint8_t;
constexpr TShiftState ssShift = 0x01, ssAlt = 0x02, ssCtrl = 0x04;

enum : UINT {
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
};

enum : WORD {
    VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D,
    VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
    VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
    VK_F1 = 0x70, VK_F10 = 0x79, VK_F12 = 0x7B, VK_F24 = 0x87,
    VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
    VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE,
};

// The virtual-key code of an X keysym as the keyboard has it without modifiers (letters and
// digits are their upper-case ASCII codes); 0 for a key Windows has no code for.
WORD VirtualKeyOfKeysym(unsigned keysym);

// One key press or release as the presenter (or a test) delivers it to a form.
struct TKeyInput {
    bool Down = true;
    WORD Key = 0;
    TShiftState Shift = 0;
    std::u16string Text;       // what the press types (WM_CHAR units); empty for none
    unsigned ScanCode = 0;
    bool Repeat = false;       // held down: the key was already down
    bool ForeignFocus = false; // an embedded view (not the form itself) has the keyboard focus
};

class TForm;

// Sends the key's messages through the form's window procedure: key down (then one char
// message per text unit, unless the key was taken) or key up. Answers true when the form took
// the key (a handler set it to 0), so that the focused view does not get it.
bool DeliverKey(TForm& form, const TKeyInput& input);

// While a key message is handled: the high bit (0x8000 as a negative short) for a key that is down.
std::int16_t GetKeyState(int virtualKey);

}  // namespace ui
