#include "platform/ui/WindowDrag.h"

#include <unistd.h>

#include <algorithm>

#include "platform/MessageLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Presenter.h"

namespace ui {

namespace {

// The border a size command names; a plain SC_SIZE (from the keyboard) sizes the bottom right.
int EdgeOf(WPARAM command) {
    int wmsz = static_cast<int>(command & 0xF);
    return wmsz >= 1 && wmsz <= 8 ? HTLEFT + wmsz - 1 : HTBOTTOMRIGHT;
}

}  // namespace

TRect DraggedBounds(TRect r, int edge, TPoint d, int minWidth, int minHeight) {
    if (edge == HTCAPTION) return TRect::Bounds(r.Left + d.X, r.Top + d.Y, r.Width(), r.Height());
    bool left = edge == HTLEFT || edge == HTTOPLEFT || edge == HTBOTTOMLEFT;
    bool right = edge == HTRIGHT || edge == HTTOPRIGHT || edge == HTBOTTOMRIGHT;
    bool top = edge == HTTOP || edge == HTTOPLEFT || edge == HTTOPRIGHT;
    bool bottom = edge == HTBOTTOM || edge == HTBOTTOMLEFT || edge == HTBOTTOMRIGHT;
    minWidth = std::max(minWidth, 0);
    minHeight = std::max(minHeight, 0);
    if (left) r.Left = std::min(r.Left + d.X, r.Right - minWidth);
    if (right) r.Right = std::max(r.Right + d.X, r.Left + minWidth);
    if (top) r.Top = std::min(r.Top + d.Y, r.Bottom - minHeight);
    if (bottom) r.Bottom = std::max(r.Bottom + d.Y, r.Top + minHeight);
    return r;
}

void RunSysMoveSize(TForm& form, WPARAM command) {
    bool move = (command & 0xFFF0) == SC_MOVE;
    int edge = move ? HTCAPTION : EdgeOf(command);
    TPoint start = GetCursorPos();
    bool byMouse = LeftMouseButtonDown();
    if (TPresenter* p = GetPresenter()) {
        if (!form.HandleAllocated()) return;
        if (move) p->BeginMoveDrag(form, start, byMouse);
        else p->BeginSizeDrag(form, edge, start, byMouse);
        return;
    }
    // The model's own loop, as the system's modal move loop: it ends when the button is released
    // (or the form goes away while messages are served).
    HWND h = form.Handle();
    TRect from = form.BoundsRect();
    while (TForm::FromHandle(h) == &form && LeftMouseButtonDown() && !platform::QuitRequested()) {
        TPoint at = GetCursorPos();
        TRect r = DraggedBounds(from, edge, {at.X - start.X, at.Y - start.Y}, form.Constraints_MinWidth,
                                form.Constraints_MinHeight);
        if (r != form.BoundsRect()) form.SetBounds(r.Left, r.Top, r.Width(), r.Height());
        platform::ProcessPendingMessages();
        ::usleep(1000);
    }
}

}  // namespace ui
