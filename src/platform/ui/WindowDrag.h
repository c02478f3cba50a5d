#pragma once
// The move and size commands of WM_SYSCOMMAND. With a display the window manager drags the
// window from the pointer; without one the form follows the mouse as the ui layer reports it,
// for as long as its left button is down.
#include "platform/ui/UiTypes.h"

namespace ui {

class TForm;

// `command` is SC_MOVE or SC_SIZE with the system's low bits (SC_MOVE | 2, SC_MOVE | 7: the
// caption drags; SC_SIZE | 1..8: the edge, as WMSZ_LEFT..WMSZ_BOTTOMRIGHT).
void RunSysMoveSize(TForm& form, WPARAM command);

// The bounds a drag gives: `start` moved (edge HTCAPTION) or sized at `edge` by the pointer's
// travel, never narrower or lower than the minimum, the opposite edge staying where it was.
TRect DraggedBounds(TRect start, int edge, TPoint travel, int minWidth, int minHeight);

}  // namespace ui
