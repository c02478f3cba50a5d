/*
 * Gives a form the behaviour of a classic Windows window: changes to bounds, state and visibility
 * are turned into window messages sent through Perform, and the presenter, when there is one, is
 * told of them. SetBounds, SetWindowPos and PlaceForState all lead into SendPosMessages, which
 * applies the new bounds. Screen() holds the shared list of forms, used for z-order, activation
 * and the check that a pointer still names a live form. Close and SetModalResult end a modal show
 * by clearing modal_ and quitting its nested loop; ShowModal then hides the form and gives the
 * focus back.
 */
#include "platform/ui/Form.h"

#include <algorithm>

#include "platform/Error.h"
#include "platform/MainThread.h"
#include "platform/MessageLoop.h"
#include "platform/Window.h"
#include "platform/ui/Application.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/WindowDrag.h"

namespace ui {

namespace {

// Packs two ints into the 16-bit halves of an LPARAM. The masks keep a negative coordinate from
// spilling into the other half: lo -1 and hi 2 give 0x0002FFFF.
LPARAM MakeLParam(int lo, int hi) {
    return static_cast<LPARAM>((static_cast<std::uint32_t>(hi & 0xFFFF) << 16) | static_cast<std::uint32_t>(lo & 0xFFFF));
}

}  // namespace

// The fields are written directly, so construction sends no position messages. normalBounds_ is
// taken last, once the default bounds are in place.
TForm::TForm(TComponent* owner) : TWinControl(owner) {
    visible_ = false;
    left_ = 0;
    top_ = 0;
    width_ = 320;
    height_ = 240;
    normalBounds_ = BoundsRect();
    Screen().Add(this);
}

TForm::~TForm() {
    if (modalLoop_) static_cast<platform::NestedLoop*>(modalLoop_)->Quit();
    // modalAlive_ points at a local of the ShowModal still on the stack. Clearing it tells that
    // call not to touch the form's members once its loop returns.
    if (modalAlive_) *modalAlive_ = false;
    // A modal form shown above this one would otherwise keep a dangling owner and pass it to the
    // presenter when its show ends.
    for (TForm* f : Screen().Forms())
        if (f->modalOwner_ == this) f->modalOwner_ = nullptr;
    DestroyHandle();
    Screen().Remove(this);
    if (Application().MainForm() == this) Application().SetMainForm(nullptr);
}

// Answers nullptr when the handle belongs to a control that is not a form.
TForm* TForm::FromHandle(HWND hwnd) { return dynamic_cast<TForm*>(TWinControl::FromHandle(hwnd)); }

void TForm::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.WinClassName = ClassName();
    // The base class's style bits are dropped; the form's style is built from its own fields,
    // which is why a border change needs a new native window.
    params.Style = 0;
    params.ExStyle = 0;
    switch (borderStyle_) {
        case TFormBorderStyle::bsNone: params.Style = WS_POPUP; break;
        case TFormBorderStyle::bsSingle: params.Style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_BORDER; break;
        case TFormBorderStyle::bsSizeable:
            params.Style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME;
            break;
        case TFormBorderStyle::bsDialog: params.Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME; break;
        case TFormBorderStyle::bsToolWindow:
            params.Style = WS_CAPTION | WS_SYSMENU;
            params.ExStyle = WS_EX_TOOLWINDOW;
            break;
        case TFormBorderStyle::bsSizeToolWin:
            params.Style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
            params.ExStyle = WS_EX_TOOLWINDOW;
            break;
    }
    params.Style |= WS_CLIPCHILDREN;
    // The state goes into the style so that a window re-created while minimised or maximised comes
    // back in that state.
    if (windowState_ == TWindowState::wsMinimized) params.Style |= WS_MINIMIZE;
    if (windowState_ == TWindowState::wsMaximized) params.Style |= WS_MAXIMIZE;
    if (formStyle_ == TFormStyle::fsStayOnTop) params.ExStyle |= WS_EX_TOPMOST;
    // The parent is chosen in this order: the foreign window, the owning form, the application's
    // handle. WS_POPUP has to go in the first case because it cannot be combined with WS_CHILD.
    if (parentWindow_) {
        // Inside another window: a child of it, with no frame of its own.
        params.Style = (params.Style & ~WS_POPUP) | WS_CHILD;
        params.WndParent = parentWindow_;
    } else if (auto* ownerForm = dynamic_cast<TForm*>(Owner())) {
        params.WndParent = ownerForm->Handle();
    } else {
        params.WndParent = Application().AppHandle();
    }
}

void TForm::SetParentWindow(HWND parent) {
    if (parent == parentWindow_) return;
    parentWindow_ = parent;
    RecreateWnd();
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    if (style == borderStyle_) return;
    borderStyle_ = style;
    RecreateWnd();
}

// Unlike a border change this only flips the top-most bit on the existing window. Without a handle
// the stored style is enough, as CreateParams reads it later.
void TForm::SetFormStyle(TFormStyle style) {
    if (style == formStyle_) return;
    formStyle_ = style;
    if (HandleAllocated()) {
        std::uint32_t ex = ExStyle();
        SetExStyle(style == TFormStyle::fsStayOnTop ? (ex | WS_EX_TOPMOST) : (ex & ~WS_EX_TOPMOST));
    }
}

void TForm::SetCaption(const std::string& caption) {
    TWinControl::SetCaption(caption);
    if (HandleAllocated()) platform::SetWindowText(HandleIfAllocated(), caption);
}

// Sends WM_WINDOWPOSCHANGING, applies the bounds, sends WM_WINDOWPOSCHANGED, then WM_MOVE and
// WM_SIZE for what changed. WM_WINDOWPOSCHANGED goes out even when nothing moved.
void TForm::SendPosMessages(int x, int y, int cx, int cy, UINT flags, HWND insertAfter) {
    WINDOWPOS wp{HandleIfAllocated(), insertAfter, x, y, cx, cy, flags};
    // Handlers get the address of wp and may rewrite the proposal, so everything below compares
    // and applies wp, not the x, y, cx and cy passed in.
    Perform(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    bool moved = !(flags & SWP_NOMOVE) && (wp.x != Left() || wp.y != Top());
    bool sized = !(flags & SWP_NOSIZE) && (wp.cx != Width() || wp.cy != Height());
    if (moved || sized) {
        int nx = (flags & SWP_NOMOVE) ? Left() : wp.x;
        int ny = (flags & SWP_NOMOVE) ? Top() : wp.y;
        // The minimum is applied after the handlers have run and so wins over them: with
        // Constraints_MinWidth 200, a wp.cx of 150 gives 200.
        int ncx = (flags & SWP_NOSIZE) ? Width() : std::max(wp.cx, Constraints_MinWidth);
        int ncy = (flags & SWP_NOSIZE) ? Height() : std::max(wp.cy, Constraints_MinHeight);
        TWinControl::SetBounds(nx, ny, ncx, ncy);
        // Only a normal window updates the bounds to return to; otherwise maximising would
        // overwrite them with the work area.
        if (windowState_ == TWindowState::wsNormal) normalBounds_ = BoundsRect();
    }
    Perform(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if (moved) Perform(WM_MOVE, 0, MakeLParam(Left(), Top()));
    if (sized) {
        WPARAM kind = windowState_ == TWindowState::wsMaximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
        Perform(WM_SIZE, kind, MakeLParam(Width(), Height()));
    }
}

void TForm::SetBounds(int left, int top, int width, int height) {
    SendPosMessages(left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE, 0);
}

// Works in a fixed order: z-order, then bounds, then visibility.
void TForm::SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!(flags & SWP_NOZORDER)) {
        // The special HWND values are tested first; only what remains is looked up as the handle
        // of a form.
        if (insertAfter == HWND_TOPMOST) SetFormStyle(TFormStyle::fsStayOnTop);
        else if (insertAfter == HWND_NOTOPMOST) SetFormStyle(TFormStyle::fsNormal);
        else if (insertAfter == HWND_TOP) Screen().Raise(this);
        else Screen().PlaceBelow(this, TForm::FromHandle(insertAfter));
        if (TPresenter* p = GetPresenter(); p && HandleAllocated()) p->ZOrderChanged(*this, insertAfter);
    }
    // The z-order is already settled above, so the position messages carry SWP_NOZORDER.
    SendPosMessages(x, y, cx, cy, flags | SWP_NOZORDER, insertAfter);
    if (flags & SWP_SHOWWINDOW) {
        // Shows the window without SetVisible, which could centre it, would raise it and would
        // ignore SWP_NOACTIVATE; the position and z-order set above stay as asked.
        if (!Visible()) {
            bool activate = !(flags & SWP_NOACTIVATE);
            HandleNeeded();
            visible_ = true;
            platform::ShowWindow(HandleIfAllocated(), platform::SW_SHOW);
            Changed();
            Perform(CM_SHOWINGCHANGED);
            if (activate) SetFocus();
        }
    } else if (flags & SWP_HIDEWINDOW) {
        SetVisible(false);
    }
}

// Expects windowState_ to hold the new state already, since SendPosMessages and Monitor read it
// too.
void TForm::PlaceForState() {
    switch (windowState_) {
        case TWindowState::wsMaximized: {
            TRect wa = Monitor().WorkareaRect;
            SendPosMessages(wa.Left, wa.Top, wa.Width(), wa.Height(), SWP_NOZORDER | SWP_NOACTIVATE, 0);
            // SendPosMessages sends WM_SIZE only when the size changes. This one reports the new
            // state even if the window already had the size of the work area.
            Perform(WM_SIZE, SIZE_MAXIMIZED, MakeLParam(Width(), Height()));
            break;
        }
        case TWindowState::wsMinimized: Perform(WM_SIZE, SIZE_MINIMIZED, 0); break;
        case TWindowState::wsNormal: {
            TRect nb = normalBounds_;
            SendPosMessages(nb.Left, nb.Top, nb.Width(), nb.Height(), SWP_NOZORDER | SWP_NOACTIVATE, 0);
            Perform(WM_SIZE, SIZE_RESTORED, MakeLParam(Width(), Height()));
            break;
        }
    }
}

void TForm::SetWindowState(TWindowState state) {
    if (state == windowState_) return;
    // Saved only when leaving the normal state. A window at 100,100 that is maximised, then
    // minimised, then restored therefore returns to 100,100.
    if (windowState_ == TWindowState::wsNormal) normalBounds_ = BoundsRect();
    // Must precede PlaceForState: with the old state still set, SendPosMessages would store the
    // maximised bounds as the normal ones.
    windowState_ = state;
    if (TPresenter* p = GetPresenter(); p && HandleAllocated()) p->SetWindowState(*this, state);
    PlaceForState();
    Resize();
}

void TForm::SetVisible(bool visible) {
    if (visible == Visible()) return;
    if (visible) {
        HandleNeeded();
        // Centring happens on the first show only, so a form hidden and shown again stays where it
        // was. The four centring positions all use the work area.
        if (!shownOnce_ && (position_ == TPosition::poScreenCenter || position_ == TPosition::poDesktopCenter ||
                            position_ == TPosition::poMainFormCenter || position_ == TPosition::poOwnerFormCenter)) {
            TRect wa = Screen().WorkAreaRect();
            // For a work area of 1920 by 1040 at 0,0 and a form of 320 by 240 this gives left 800
            // and top 400.
            SetBounds(wa.Left + (wa.Width() - Width()) / 2, wa.Top + (wa.Height() - Height()) / 2, Width(), Height());
        }
        shownOnce_ = true;
        // Set before any message or event goes out, so handlers that ask Visible() see the new
        // value and a nested SetVisible(true) returns at once.
        visible_ = true;
        platform::ShowWindow(HandleIfAllocated(), platform::SW_SHOW);
        Changed();
        Screen().Raise(this);
        Perform(platform::WM_SHOWWINDOW, 1, 0);
        Perform(CM_SHOWINGCHANGED);
        DoShow();
        // Visible() is asked again because a handler, OnShow for instance, may have hidden the
        // form meanwhile.
        if (!(ExStyle() & WS_EX_NOACTIVATE) && Visible()) SetFocus();
    } else {
        visible_ = false;
        if (HandleAllocated()) platform::ShowWindow(HandleIfAllocated(), platform::SW_HIDE);
        Changed();
        Perform(platform::WM_SHOWWINDOW, 0, 0);
        Perform(CM_SHOWINGCHANGED);
        DoHide();
        // Hiding the active form passes the focus to the first other visible form in the screen's
        // list.
        if (Screen().ActiveForm() == this) {
            Screen().SetActive(nullptr);
            for (TForm* f : Screen().Forms())
                if (f != this && f->Visible()) {
                    f->SetFocus();
                    break;
                }
        }
    }
}

void TForm::DoShow() {
    if (OnShow) OnShow(this);
}

void TForm::DoHide() {
    if (OnHide) OnHide(this);
}

void TForm::Resize() {
    if (OnResize) OnResize(this);
}

namespace {

// Compares pointer values and never dereferences f, so it can be asked about a form that has been
// deleted; the destructor takes forms off the list.
bool IsLiveForm(TForm* f) {
    const auto& forms = Screen().Forms();
    return f && std::find(forms.begin(), forms.end(), f) != forms.end();
}

}  // namespace

TModalResult TForm::ShowModal() {
    if (modal_) throw ECorvane("Cannot make a visible window modal");
    TForm* wasActive = Screen().ActiveForm();
    TForm* owner = dynamic_cast<TForm*>(Owner());
    if (!owner) owner = wasActive;
    if (!owner) owner = Application().MainForm();
    // A form that was itself active, or is the main form, cannot stay above itself.
    if (owner == this) owner = nullptr;
    // The thread's other windows take no input while this one runs.
    std::vector<TForm*> disabled;
    // Forms that are already disabled are left out, so nested shows undo only their own work. If A
    // disabled M and then shows B, B disables A alone, and M stays disabled when B ends.
    for (TForm* f : Screen().Forms())
        if (f != this && f->Visible() && f->Enabled()) disabled.push_back(f);
    for (TForm* f : disabled) f->SetEnabled(false);
    bool alive = true;
    modalAlive_ = &alive;
    modalOwner_ = owner;
    modal_ = true;
    modalResult_ = mrNone;
    // An outer modal show may have disabled this form.
    SetEnabled(true);
    TPresenter* p = GetPresenter();
    HandleNeeded();
    if (p) p->ModalChanged(*this, owner, true);
    Show();
    platform::NestedLoop loop;
    modalLoop_ = &loop;
    // A handler that ran during Show may already have ended the modal show. There was no loop to
    // quit at that point, so running one now would wait for an end that has passed.
    if (modal_) loop.Run();
    TModalResult result = mrCancel;
    if (alive) {
        modalLoop_ = nullptr;
        modalAlive_ = nullptr;
        modal_ = false;
        result = modalResult_;
        // Uses modalOwner_ rather than the local owner: the destructor of a freed owner sets the
        // member to nullptr, while the local would dangle.
        if (p) p->ModalChanged(*this, modalOwner_, false);
        modalOwner_ = nullptr;
    }
    // Enabled before this form is hidden, because hiding it hands the focus on and SetFocus
    // refuses a disabled form. Forms freed during the loop are skipped.
    for (TForm* f : disabled)
        if (IsLiveForm(f)) f->SetEnabled(true);
    if (alive && Visible()) SetVisible(false);
    TForm* back = IsLiveForm(wasActive) ? wasActive : (IsLiveForm(owner) ? owner : nullptr);
    if (back && back->Visible()) back->SetFocus();
    return result;
}

void TForm::SetModalResult(TModalResult r) {
    modalResult_ = r;
    // Outside a modal show the result is only stored, and mrNone never closes.
    if (!modal_ || r == mrNone) return;
    // Ending a modal show is a close: it may be refused.
    if (!CloseQuery()) {
        // A refused close must not leave its result behind, or a later Close would make ShowModal
        // answer it.
        modalResult_ = mrNone;
        return;
    }
    TCloseAction action = TCloseAction::caHide;
    DoClose(action);
    if (action == TCloseAction::caNone) {
        modalResult_ = mrNone;
        return;
    }
    // Cleared before quitting, since during Show there is no loop yet and ShowModal looks at this
    // flag instead.
    modal_ = false;
    if (modalLoop_) static_cast<platform::NestedLoop*>(modalLoop_)->Quit();
}

bool TForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::DoClose(TCloseAction& action) {
    if (OnClose) OnClose(this, action);
}

void TForm::Close() {
    // A handler of the close query or close event that calls Close again is ignored.
    if (closing_) return;
    closing_ = true;
    // Clears closing_ on every return path. It writes to a member, so the form must outlive this
    // call; caFree therefore goes through Release instead of deleting here.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{closing_};
    if (!CloseQuery()) return;
    // Closing the main form frees it and ends the application unless OnClose picks another action.
    TCloseAction action = Application().MainForm() == this ? TCloseAction::caFree : TCloseAction::caHide;
    DoClose(action);
    if (action == TCloseAction::caNone) return;
    if (modal_) {
        // A modal form closed without a result answers the result it has (none: 0).
        modal_ = false;
        if (modalLoop_) static_cast<platform::NestedLoop*>(modalLoop_)->Quit();
        return;
    }
    switch (action) {
        case TCloseAction::caHide: Hide(); break;
        case TCloseAction::caMinimize: SetWindowState(TWindowState::wsMinimized); break;
        case TCloseAction::caFree:
            if (Application().MainForm() == this) Application().Terminate();
            Release();
            break;
        default: break;
    }
}

void TForm::Release() {
    // The form may still be on the stack of the current message: free it from the loop, and only
    // when nobody freed it meanwhile.
    platform::QueueOnMainThread([this] {
        // Releasing twice queues two of these; the second no longer finds the form in the list and
        // does nothing.
        const auto& forms = Screen().Forms();
        if (std::find(forms.begin(), forms.end(), this) != forms.end()) delete this;
    });
}

void TForm::BringToFront() {
    Screen().Raise(this);
    if (TPresenter* p = GetPresenter(); p && HandleAllocated()) p->ZOrderChanged(*this, HWND_TOP);
}

void TForm::SendToBack() { Screen().Lower(this); }

// Refusing disabled forms is what keeps the others from being activated during a modal show.
void TForm::SetFocus() {
    if (!Visible() || !Enabled()) return;
    Screen().SetActive(this);
}

bool TForm::Active() const { return Screen().ActiveForm() == this; }

void TForm::Activated(bool active) {
    Perform(WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
    if (active) {
        if (flashing_) FlashWindow(HandleIfAllocated(), false);
        if (OnActivate) OnActivate(this);
    } else if (OnDeactivate) {
        OnDeactivate(this);
    }
}

TMonitor TForm::Monitor() const {
    TRect r = BoundsRect();
    if (windowState_ != TWindowState::wsNormal) r = normalBounds_;
    return Screen().MonitorFromRect(r);
}

bool FlashWindow(HWND hwnd, bool invert) {
    TForm* f = TForm::FromHandle(hwnd);
    if (!f) return false;
    bool was = f->flashing_;
    // The active window needs no call for attention; any other one keeps it until activated.
    f->flashing_ = invert && !f->Active();
    // The presenter hears only of real changes, so repeated calls with the same value cost it
    // nothing.
    if (f->flashing_ != was)
        if (TPresenter* p = GetPresenter()) p->SetUrgent(*f, f->flashing_);
    return was;
}

void TForm::SetAlphaBlend(bool on, std::uint8_t value) {
    alphaBlend_ = on;
    alphaBlendValue_ = value;
    // Switching blending off keeps the stored value but shows the form fully opaque, 255.
    if (TPresenter* p = GetPresenter(); p && HandleAllocated()) p->OpacityChanged(*this, on ? value : 255);
}

void TForm::SetTransparentColor(bool on, TColor value) {
    transparentColor_ = on;
    transparentColorValue_ = value;
}

void TForm::UpdateLayered(const TBitmap32& bitmap, std::uint8_t constantAlpha) {
    // The form keeps its own copy, and the presenter is given that copy rather than the caller's
    // bitmap.
    layered_ = bitmap;
    if (TPresenter* p = GetPresenter(); p && HandleAllocated()) p->LayeredBitmapChanged(*this, layered_, constantAlpha);
}

void TForm::KeyDown(WORD& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TForm::KeyUp(WORD& key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TForm::KeyPress(char16_t& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

void TForm::HandleKeyMessage(TMessage& m) {
    m.Result = 0;
    if (!KeysReachHandlers()) return;
    // The shift state as the classic form reads it: Shift and Ctrl from the key state, Alt from
    // the message's own flag.
    TShiftState shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
    if (m.LParam & (1 << 29)) shift |= ssAlt;
    if (m.Msg == WM_CHAR || m.Msg == WM_SYSCHAR) {
        auto ch = static_cast<char16_t>(m.WParam);
        KeyPress(ch);
        // Handlers get the key by reference and take it by setting it to 0; the flag records that.
        if (ch == 0) keyTaken_ = true;
        return;
    }
    auto key = static_cast<WORD>(m.WParam);
    if (m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN) KeyDown(key, shift);
    else KeyUp(key, shift);
    if (key == 0) keyTaken_ = true;
}

void TForm::WndProc(TMessage& m) {
    switch (m.Msg) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSCHAR: HandleKeyMessage(m); return;
        case platform::WM_CLOSE:
            Close();
            m.Result = 0;
            return;
        case platform::WM_SYSCOMMAND:
            // The system uses the low four bits of the command itself: 0xF008 is SC_SIZE (0xF000)
            // plus an edge, and the mask brings it back to SC_SIZE.
            switch (m.WParam & 0xFFF0) {
                case SC_MINIMIZE: SetWindowState(TWindowState::wsMinimized); break;
                case SC_MAXIMIZE: SetWindowState(TWindowState::wsMaximized); break;
                case SC_RESTORE: SetWindowState(TWindowState::wsNormal); break;
                case SC_CLOSE: Close(); break;
                case SC_MOVE:
                // Gets the unmasked value, whose low bits say which edge or corner is dragged.
                case SC_SIZE: RunSysMoveSize(*this, m.WParam); break;
                default: break;
            }
            m.Result = 0;
            return;
        default: TWinControl::WndProc(m);
    }
}

}  // namespace ui
