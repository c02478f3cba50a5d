/*
 * Draws a shadow around another form with a separate layered window kept directly below it.
 * SetParentForm puts FormWindowProc in front of the form's own procedure, and while FActive is set
 * the form's size, position and visibility messages drive the shadow. BuildShadow composes the
 * frame bitmap for a size, PlaceShadowFor moves the window, and ApplyShowFlag or ShowShadowWindow
 * shows or hides it. One timer serves three jobs in turn: delayed activation, a snapshot of the
 * form, and a repeated check that the form's window is still there.
 */
#include "Hostcore/forms/FormShadow.h"

#include <exception>

#include "Hostcore/forms/FormMessages.h"
#include "Hostcore/forms/FormShadowPixels.h"
#include "platform/DebugOutput.h"
#include "platform/Window.h"
#include "platform/ui/Application.h"
#include "platform/ui/Presenter.h"

namespace {

using ui::SWP_HIDEWINDOW;
using ui::SWP_SHOWWINDOW;

constexpr ui::UINT kShowNoActivate = 83;   // SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE
constexpr ui::UINT kHideNoActivate = 147;  // SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE
constexpr ui::UINT kForceShow = 87;        // SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE
constexpr ui::UINT kKeepPlace = 23;        // SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE
constexpr ui::UINT kFrameChanged = 55;     // SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE

constexpr unsigned kActivateDelayMs = 200;
constexpr unsigned kPaintDelayMs = 200;
constexpr unsigned kWatchdogMs = 5000;

// Transparent pixels are only transparent where a compositing manager draws the windows;
// headless the shadow is the model's and always shows.
bool ShadowCanBeDrawn() { return ui::IsHeadless() || ui::Screen().Composited(); }

}  // namespace

TFormShadow::TFormShadow(ui::TComponent* AOwner) : ui::TForm(AOwner) {
    SetBorderStyle(ui::TFormBorderStyle::bsNone);
    FUpdateShadowTimer = new ui::TTimer(this);
    // The timer stays off until StartTimer, which sets its own interval and handler before
    // enabling it.
    FUpdateShadowTimer->SetEnabled(false);
    FUpdateShadowTimer->SetInterval(1000);
    FUpdateShadowTimer->OnTimer = [this](ui::TComponent*) { ActivateTimerTick(); };
}

TFormShadow::~TFormShadow() {
    // Gives the form its own procedure back; the replacement holds this object's pointer and must
    // not outlive it.
    SetParentForm(nullptr);
    FUpdateShadowTimer->SetEnabled(false);
    FUpdateShadowTimer->OnTimer = nullptr;
}

void TFormShadow::CreateParams(ui::TCreateParams& params) {
    ui::TForm::CreateParams(params);
    params.WndParent = 0;
    // Created off screen with no size; PlaceShadowFor gives it both once there is a form to
    // follow.
    params.X = -1000;
    params.Width = 0;
    params.Height = 0;
    params.Style = ui::WS_POPUP;
    // Click-through is the ui layer's transparent layered window.
    params.ExStyle = ui::WS_EX_NOACTIVATE | ui::WS_EX_LAYERED | ui::WS_EX_TOOLWINDOW | ui::WS_EX_TRANSPARENT;
}

void TFormShadow::WndProc(ui::TMessage& message) {
    switch (message.Msg) {
        case platform::WM_NCHITTEST: message.Result = ui::HTTRANSPARENT; return;
        // Reports the background as erased, so nothing is painted over the layered picture.
        case ui::WM_ERASEBKGND: message.Result = 1; return;
        case WM_RESET_SHADOW: ResetShadow(); return;
        default: ui::TForm::WndProc(message);
    }
}

void TFormShadow::Notification(ui::TComponent* component, bool removing) {
    ui::TForm::Notification(component, removing);
    if (!removing || component != FForm) return;
    // The form is being freed: its procedure is going with it, nothing is given back to it.
    FForm = nullptr;
    FSavedWndProc = nullptr;
    // A zero handle makes CheckFormAlive return at once.
    FcurWndWnd = 0;
    FNeedCheckedWnd = false;
    FUpdateShadowTimer->SetEnabled(false);
    ShowShadowWindow(false);
}

// The old form is released completely before the new one is hooked, as one saved procedure serves
// both. Null only detaches.
void TFormShadow::SetParentForm(ui::TForm* Value) {
    if (Value == FForm) return;
    if (FForm) {
        FForm->RemoveFreeNotification(this);
        if (FSavedWndProc) {
            FForm->WindowProc = FSavedWndProc;
            FSavedWndProc = nullptr;
            FcurWndWnd = 0;
            FNeedCheckedWnd = false;
            FUpdateShadowTimer->SetEnabled(false);
        }
    }
    FForm = Value;
    if (FForm) {
        // The order matters: saving after the replacement would make FormWindowProc call itself
        // without end.
        FSavedWndProc = FForm->WindowProc;
        FForm->WindowProc = [this](ui::TMessage& m) { FormWindowProc(m); };
        FFormTransColor = FForm->TransparentColorValue();
        FForm->DoubleBuffered = true;
        FcurWndWnd = FForm->Handle();
        FNeedCheckedWnd = true;
        SetBounds(FForm->Left(), FForm->Top(), FForm->Width(), FForm->Height());
        FForm->FreeNotification(this);
    }
    // Two forms of equal size need the same bitmap size, so BuildShadow would otherwise keep the
    // old frame.
    FNeedRebuildBlend = true;
    RefreshShadow(0);
}

// FPreActive is the wish, and FActive follows it 200 ms later in ActivateTimerTick. Switching off
// takes effect at once and stops the timer, so on and off within the delay never activates the
// shadow.
void TFormShadow::SetActive(bool Value) {
    if (Value == FPreActive) return;
    FPreActive = Value;
    if (Value) {
        StartTimer(kActivateDelayMs, &TFormShadow::ActivateTimerTick);
    } else {
        FActive = false;
        FUpdateShadowTimer->SetEnabled(false);
        ShowShadowWindow(false);
    }
}

void TFormShadow::SetShadowOffset(int Value) {
    if (Value == FShadowOffset) return;
    FShadowOffset = Value;
    RefreshShadow(0);
}

void TFormShadow::SetShadowColor(ui::TColor Value) {
    if (Value == FShadowColor) return;
    FShadowColor = Value;
    AdjustBlendMasks(false);
}

void TFormShadow::ResetShadow() {
    FNeedRebuildBlend = true;
    RefreshShadow(0);
}

// Only the hide bit of flags is used. With no bit pending, or with bForceShow, FShowFlag becomes
// 87 and shows the shadow; a lone hide bit gives 128 | 23 = 151 and hides it without moving it.
void TFormShadow::SetShowdownPos(int x, int y, bool bForceShow, std::uint32_t flags) {
    FShowFlag |= flags & SWP_HIDEWINDOW;
    if (FShowFlag == 0 || bForceShow) FShowFlag = kForceShow;
    PlaceShadowFor(x, y);
    ApplyShowFlag();
    FNeedCheckedWnd = true;
}

// The form's alpha value counts only while TransparentColor is on; otherwise the shadow uses the
// full 255. With CalledFromInternal the value is just computed, not sent to the window.
void TFormShadow::AdjustBlendMasks(bool CalledFromInternal) {
    FSourceConstantAlpha = FForm && FForm->TransparentColor() ? FForm->AlphaBlendValue() : 255;
    if (CalledFromInternal) return;
    // The layered picture needs a window to go to, so the handle comes first.
    HandleNeeded();
    UpdateLayered(FBlendBmp, FSourceConstantAlpha);
}

void TFormShadow::CallSavedWndProc(ui::TMessage& message) {
    if (FSavedWndProc) FSavedWndProc(message);
}

bool TFormShadow::FormShowing() const { return FForm && FForm->Showing(); }

void TFormShadow::FormWindowProc(ui::TMessage& message) {
    // Until activation the form behaves as if it were not hooked.
    if (!FActive) {
        CallSavedWndProc(message);
        return;
    }
    try {
        switch (message.Msg) {
            case platform::WM_DESTROY:
                // Hidden first, while the form's window still exists.
                ShowShadowWindow(false);
                CallSavedWndProc(message);
                break;
            case ui::WM_SIZE:
                if (FormShowing()) {
                    FormSizeChanged(message);
                } else {
                    CallSavedWndProc(message);
                    ShowShadowWindow(false);
                }
                break;
            // Cursor messages come whenever the mouse moves over the form, so they also bring a
            // wrongly hidden shadow back or hide a leftover one.
            case ui::WM_ACTIVATE:
            case ui::WM_SETCURSOR:
                CallSavedWndProc(message);
                ShowShadowWindow(FormShowing());
                break;
            case ui::WM_WINDOWPOSCHANGING:
            case ui::WM_WINDOWPOSCHANGED: {
                CallSavedWndProc(message);
                if (!FormShowing()) {
                    ShowShadowWindow(false);
                    break;
                }
                // Read after the form's own procedure, which may have changed the structure in the
                // changing message.
                const auto& pos = *reinterpret_cast<const ui::WINDOWPOS*>(message.LParam);
                if (message.Msg == ui::WM_WINDOWPOSCHANGING) OnFormPosChanging(pos);
                else OnFormPosChanged(pos);
                break;
            }
            case ui::CM_SHOWINGCHANGED:
                CallSavedWndProc(message);
                ShowShadowWindow(FormShowing());
                break;
            default: CallSavedWndProc(message);
        }
    } catch (const std::exception& e) {
        // The form keeps working; the shadow only misses this change.
        platform::OutputDebugString(e.what());
    }
}

void TFormShadow::FormSizeChanged(ui::TMessage& message) {
    CallSavedWndProc(message);
    switch (message.WParam) {
        case ui::SIZE_RESTORED: ShowShadowWindow(true); break;
        // Only a form in its normal state has a shadow.
        case ui::SIZE_MINIMIZED:
        case ui::SIZE_MAXIMIZED: ShowShadowWindow(false); break;
        default: break;
    }
}

void TFormShadow::OnFormPosChanging(const ui::WINDOWPOS& pos) {
    if (!FActive || FForm->WindowState() != ui::TWindowState::wsNormal || (pos.flags & SWP_HIDEWINDOW)) {
        ShowShadowWindow(false);
        return;
    }
    // No size and no new order: RefreshShadow asks the form for just such a change. The existing
    // frame is shown again unless it is still empty or tiny.
    if (pos.hwndInsertAfter == 0 && pos.cx == 0 && pos.cy == 0) {
        if (FBlendBmp.Width() > 5 && FBlendBmp.Height() > 5) {
            ShowShadowWindow(true);
            FNeedCheckedWnd = true;
        }
        return;
    }
    // Growth is handled once the form has its new size; shrinking first, so the frame never
    // sticks out beyond the smaller form.
    if (pos.cx >= FForm->Width() && pos.cy >= FForm->Height()) return;
    // One smaller side is enough to get here: 300 x 200 going to 280 x 220 is built now, 320 x 200
    // later in OnFormPosChanged. A zero size gives nothing to build.
    if (pos.cx < 1 || pos.cy < 1) return;
    BuildShadow(pos.cx, pos.cy);
    PlaceShadowFor(pos.x, pos.y);
    // Visibility is left alone here, and no old flag may reach the next placement.
    FShowFlag = 0;
    RestartPaintTimer();
    FNeedCheckedWnd = true;
}

// A move with a fitting bitmap only shifts the shadow. Otherwise the frame is rebuilt, unless this
// size has already been composed.
void TFormShadow::OnFormPosChanged(const ui::WINDOWPOS& pos) {
    if (!(pos.flags & ui::SWP_NOMOVE) && FBlendBmp.Width() == FForm->Width() + 2 * kShadowMargin &&
        FBlendBmp.Height() == FForm->Height() + 2 * kShadowMargin) {
        SetShowdownPos(pos.x, pos.y, false, pos.flags);
        FShowFlag = 0;
        return;
    }
    const int left = FForm->Left(), top = FForm->Top();
    if (FForm->Width() == FpreWidth && FForm->Height() == FPreHeight) return;
    // No window of this system has a region: every frame is the rectangular one.
    if (FForm->WindowState() == ui::TWindowState::wsNormal) BuildShadow(FForm->Width(), FForm->Height());
    FShowFlag |= pos.flags & SWP_HIDEWINDOW;
    // Hide wins over show. With neither, ApplyShowFlag passes just 23, which leaves visibility as
    // it is.
    if (FShowFlag == 0) FShowFlag = pos.flags & SWP_SHOWWINDOW;
    PlaceShadowFor(left, top);
    ApplyShowFlag();
    RestartPaintTimer();
    FNeedCheckedWnd = true;
    FShowFlag = 0;
}

// Takes the form's size without margins. FNeedRebuildBlend stays set when the method leaves early,
// so the work is made up for at the next call that gets through.
void TFormShadow::BuildShadow(int w, int h) {
    if (FBuferBmp.Empty()) {
        // Built once: it keeps the colour and blur of this moment.
        FBuferBmp = BuildShadowTemplate(FShadowColor, FBlurAmount);
        FNeedRebuildBlend = true;
    }
    if (!FActive || !FForm || !FForm->HandleAllocated() || FForm->Parent()) return;
    // The margin is added on both sides, which is also how OnFormPosChanged tests whether the
    // bitmap fits.
    const int bw = w + 2 * kShadowMargin, bh = h + 2 * kShadowMargin;
    if (FBlendBmp.Width() == bw && FBlendBmp.Height() == bh) {
        if (FForm->TransparentColor() && FForm->TransparentColorValue() != FFormTransColor) FNeedRebuildBlend = true;
    } else {
        FNeedRebuildBlend = true;
        FBlendBmp.SetSize(bw, bh);
    }
    if (!FNeedRebuildBlend) return;
    FIsRoundWindow = false;
    FNeedRebuildBlend = false;
    // Noted so that OnFormPosChanged can tell a size already handled.
    FpreWidth = w;
    FPreHeight = h;
    ComposeShadowFrame(FBuferBmp, FBlendBmp);
    AdjustBlendMasks(false);
}

void TFormShadow::RefreshShadow(std::uint32_t flags) {
    // The zeros do not move or shrink the form, as kFrameChanged includes SWP_NOMOVE and
    // SWP_NOSIZE.
    if (FForm && FForm->HandleAllocated()) FForm->SetWindowPos(0, 0, 0, 0, 0, flags | kFrameChanged);
    PlaceShadowAt();
}

void TFormShadow::PlaceShadowAt() {
    if (!FForm) return;
    FShowFlag = kForceShow;
    PlaceShadowFor(FForm->Left(), FForm->Top());
    ApplyShowFlag();
}

// Takes the form's top left corner. With offset 0 and x = 100 the shadow starts at 100 -
// kShadowMargin and, being two margins wider, reaches one margin past the right edge.
void TFormShadow::PlaceShadowFor(int x, int y) {
    SetShadowWindowPos(x + FShadowOffset - kShadowMargin, y + FShadowOffset - kShadowMargin, FBlendBmp.Width(),
                       FBlendBmp.Height(), ui::SWP_NOACTIVATE);
}

void TFormShadow::ApplyShowFlag() { SetShadowWindowPos(0, 0, 0, 0, FShowFlag | kKeepPlace); }

void TFormShadow::ShowShadowWindow(bool show) { SetShadowWindowPos(0, 0, 0, 0, show ? kShowNoActivate : kHideNoActivate); }

// FShowFlag can hold both bits: PlaceShadowAt leaves 87 and SetShowdownPos may add 128, giving
// 215. A visible shadow then loses the show bit, 215 - 64 = 151, and hides.
void TFormShadow::SetShadowWindowPos(int x, int y, int cx, int cy, ui::UINT flags) {
    // With both show and hide asked, the one that changes something counts, as the classic call.
    if ((flags & SWP_SHOWWINDOW) && (flags & SWP_HIDEWINDOW)) flags &= Visible() ? ~SWP_SHOWWINDOW : ~SWP_HIDEWINDOW;
    if ((flags & SWP_SHOWWINDOW) && !ShadowCanBeDrawn()) flags = (flags & ~SWP_SHOWWINDOW) | SWP_HIDEWINDOW;
    // Directly below the followed form.
    const ui::HWND below = FForm ? FForm->HandleIfAllocated() : 0;
    const bool wasVisible = Visible();
    SetWindowPos(below, x, y, cx, cy, flags);
    // A window that appears is put on top: back below the form.
    if (!wasVisible && Visible() && below) SetWindowPos(below, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOACTIVATE);
}

// There is one timer, so a new start replaces the job that was waiting and counts its interval
// from zero.
void TFormShadow::StartTimer(unsigned intervalMs, void (TFormShadow::*handler)()) {
    FUpdateShadowTimer->SetEnabled(false);
    FUpdateShadowTimer->SetInterval(intervalMs);
    FUpdateShadowTimer->OnTimer = [this, handler](ui::TComponent*) { (this->*handler)(); };
    FUpdateShadowTimer->SetEnabled(true);
}

void TFormShadow::ActivateTimerTick() {
    FUpdateShadowTimer->SetEnabled(false);
    // Set before the refresh, so that messages it causes already pass through the active part of
    // FormWindowProc.
    FActive = FPreActive;
    if (FForm && FForm->HandleAllocated() && FForm->Showing() && FActive) {
        RefreshShadow(SWP_SHOWWINDOW);
        SetShowdownPos(FForm->Left(), FForm->Top(), true, 0);
    }
    RestartPaintTimer();
}

// Each call starts the 200 ms again, so a form being dragged to a new size is painted once it
// rests.
void TFormShadow::RestartPaintTimer() { StartTimer(kPaintDelayMs, &TFormShadow::PaintTimerTick); }

void TFormShadow::PaintTimerTick() {
    FUpdateShadowTimer->SetEnabled(false);
    // The destructor starts the watchdog after UpdateFormImage however that ends, by an early
    // return or an exception too.
    struct Watch {
        TFormShadow* self;
        ~Watch() { self->StartTimer(kWatchdogMs, &TFormShadow::CheckFormAlive); }
    } watch{this};
    UpdateFormImage();
}

void TFormShadow::UpdateFormImage() {
    if (!FForm) return;
    // The snapshot depends on size alone; new content at the same size is not painted again.
    if (FFormBmp.Width() == FForm->Width() && FFormBmp.Height() == FForm->Height()) return;
    FFormBmp.SetSize(FForm->Width(), FForm->Height());
    FForm->PaintTo(FFormBmp);
    // A false result leaves the window's picture as it was.
    if (!CopyFormSnapshot(FFormBmp, FBlendBmp)) return;
    AdjustBlendMasks(false);
}

// Leaves the timer running, so the check repeats every 5 seconds. After hiding the shadow it does
// nothing until a later placement sets FNeedCheckedWnd again.
void TFormShadow::CheckFormAlive() {
    if (!FNeedCheckedWnd || FcurWndWnd == 0) return;
    try {
        // The form's window as it is now: a re-created window (a border change) is not a gone one.
        const ui::HWND h = FForm ? FForm->HandleIfAllocated() : 0;
        if (!h || !platform::IsWindow(h) || !platform::IsWindowVisible(h)) {
            ShowShadowWindow(false);
            FNeedCheckedWnd = false;
        }
    } catch (...) {
        // A failing check ends the repetition until StartTimer runs again.
        FUpdateShadowTimer->SetEnabled(false);
    }
}
