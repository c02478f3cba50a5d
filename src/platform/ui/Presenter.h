#pragma once
// The presenter mirrors the form model into real windows. With a display it is the GTK
// presenter; without one (or with CORVANE_HEADLESS=1) there is none and the model runs alone.
// The choice is made once, at start.
#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace ui {

class TControl;
class TWinControl;
class TBitmap32;
class TPopupMenu;
class TTrayIcon;
struct TFileDialogOptions;

class TPresenter {
public:
    virtual ~TPresenter() = default;

    // Native windows follow the handles of top-level controls; other controls become widgets
    // inside their form's window.
    virtual void HandleCreated(TWinControl& control) = 0;
    virtual void HandleDestroyed(TWinControl& control) = 0;
    virtual void ControlChanged(TControl& control) = 0;  // bounds, visibility, caption, colour, parent
    virtual void ControlRemoved(TControl& control) = 0;
    virtual void StyleChanged(TWinControl& control) = 0;
    virtual void OpacityChanged(TWinControl& control, std::uint8_t alpha) = 0;
    virtual void LayeredBitmapChanged(TWinControl& control, const TBitmap32& bitmap, std::uint8_t alpha) = 0;
    // Places `control` directly below `above` (0: to the top).
    virtual void ZOrderChanged(TWinControl& control, HWND above) = 0;
    virtual void Activate(TWinControl& control) = 0;
    virtual void SetWindowState(TWinControl& control, TWindowState state) = 0;
    virtual bool GrabPixels(TWinControl& control, TBitmap32& out) = 0;
    // The container (a GtkWidget*) into which an engine widget of this control is placed.
    virtual void* ContainerWidget(TWinControl& control) = 0;

    virtual void PopupMenu(TPopupMenu& menu, TPoint at) = 0;
    virtual void TrayChanged(TTrayIcon& icon) = 0;
    virtual void TrayBalloon(TTrayIcon& icon, const std::string& title, const std::string& text, unsigned timeoutMs) = 0;
    virtual void TrayRemoved(TTrayIcon& icon) = 0;

    // The window manager's move or size drag, from the pointer at `at` (with the left button
    // down, or from the keyboard when it is not); `edge` is a hit-test code of a border.
    virtual void BeginMoveDrag(TWinControl&, TPoint at, bool byMouse) {}
    virtual void BeginSizeDrag(TWinControl&, int edge, TPoint at, bool byMouse) {}
    // A modal show of `modal` starts (stays above `owner`, which may be nullptr) or ends.
    virtual void ModalChanged(TWinControl& modal, TWinControl* owner, bool running) {}
    // The window asks for attention (urgency) or stops asking.
    virtual void SetUrgent(TWinControl&, bool urgent) {}

    virtual std::vector<TMonitor> Monitors() { return {}; }
    // Whether a compositing manager runs (without one, transparent pixels of a layered window
    // are drawn black).
    virtual bool Composited() { return false; }
    virtual TRect ScreenRect() = 0;
    virtual TRect WorkArea() = 0;
    virtual TPoint CursorPos() = 0;
    virtual bool LeftButtonDown() = 0;

    // A chooser for the options, run to its end; the chosen paths, empty when cancelled.
    virtual std::vector<std::string> FileDialog(const TFileDialogOptions&) { return {}; }
};

// nullptr when headless.
TPresenter* GetPresenter();

// Decides once: a GTK presenter when a display is present and CORVANE_HEADLESS is not "1".
// Answers whether a display is used. Later calls answer the first decision.
bool InitPresenter();
bool IsHeadless();

// Tests: run headless with a presenter of their own (or none).
void SetPresenterForTests(TPresenter* presenter);

}  // namespace ui
