// TMainForm's borderless frame: caption buttons, hit test, resizing and the work-area fit,
// minimising, the auto-close timer and the close rules of the base window.
#include "Hostcore/forms/FormMessages.h"
#include "Hostcore/forms/MainForm.h"
#include "Hostcore/forms/ProcessEnd.h"
#include "Hostcore/forms/WindowDecorations.h"
#include "Hostcore/portico/Portico.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/ui/Application.h"

using ui::HWND;
using ui::LPARAM;
using ui::LRESULT;
using ui::UINT;
using ui::WPARAM;

// Works from right to left, each button placed from the one on its right. With a form 800 wide and
// buttons 20 wide, btnClose lands at 772, btnResize and btnMax share 747, and btnMin gets 722. All
// four are shown first, so that buttons hidden by an earlier call come back when bHideActionButton
// has changed since.
void TMainForm::LayoutCaptionButtons() {
    for (ui::TSpeedButton* b : {btnClose, btnResize, btnMax, btnMin}) b->Show();
    btnClose->SetLeft(Width() - btnClose->Width() - 8);
    btnResize->SetLeft(btnClose->Left() - btnResize->Width() - 5);
    btnMax->SetLeft(btnResize->Left());
    btnMin->SetLeft(btnMax->Left() - btnMin->Width() - 5);
    switch (FOpenFormSet.bHideActionButton) {
        case 1:
            for (ui::TSpeedButton* b : {btnClose, btnResize, btnMax, btnMin}) b->Hide();
            break;
        case 2: btnMin->Hide(); break;
        case 3:
            btnMax->Hide();
            btnResize->Hide();
            // btnMin moves into the slot of the hidden pair, so no gap is left beside btnClose.
            btnMin->SetLeft(btnMax->Left());
            break;
        case 4: btnClose->Hide(); break;
        case 5:
            btnMax->Hide();
            btnResize->Hide();
            btnMin->Hide();
            break;
        default: break;
    }
    // Modes 1, 3 and 5 have hidden both buttons of the pair, and this test keeps them hidden.
    // Otherwise exactly one of the two stays visible, which is why they can share a slot.
    if (btnResize->Visible() || btnMax->Visible()) {
        const bool maximised = WindowState() == ui::TWindowState::wsMaximized;
        btnResize->SetVisible(maximised);
        btnMax->SetVisible(!maximised);
    }
}

// The corners are tested before the edges, because a corner point meets an edge test too. For a
// window at 100,100 of 400 by 300, the point 497,398 gives HTBOTTOMRIGHT and 497,200 gives
// HTRIGHT. HTCLIENT makes WndProc ask the base class; other results stand as they are.
int TMainForm::HitTest(LPARAM lParam) const {
    if (FbFixed) return ui::HTNOWHERE;
    // Signed: monitors left of or above the primary one give negative coordinates.
    const int x = static_cast<std::int16_t>(lParam & 0xFFFF);
    // The cast reads the word 0xFFF6 as -10; unsigned it would be 65526.
    const int y = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
    const int L = Left(), T = Top(), W = Width(), H = Height();
    if (x <= L + 5 && y <= T + 5) return ui::HTTOPLEFT;
    if (x >= L + W - 5 && y <= T + 5) return ui::HTTOPRIGHT;
    if (x <= L + 5 && y >= T + H - 5) return ui::HTBOTTOMLEFT;
    if (x >= L + W - 5 && y >= T + H - 5) return ui::HTBOTTOMRIGHT;
    if (x >= L + W - 5) return ui::HTRIGHT;
    if (y >= T + H - 5) return ui::HTBOTTOM;
    if (x <= L + 5) return ui::HTLEFT;
    if (y <= T + 5) return ui::HTTOP;
    return ui::HTCLIENT;
}

void TMainForm::Resize() {
    ui::TForm::Resize();
    FormResize();
}

// WMFitWorkArea holds FbHandResizeing while it sets its own bounds. Without that test, a resize
// caused by the fit would post pass 1 again and the fit would start over.
void TMainForm::FormResize() {
    // Resizes while the layout is still being built come before any of this applies.
    if (FbHandResizeing || !btnMin) return;
    // Takes back the sizeable border that MinWindow gave the window for the time it is minimised.
    // FbIsShowdownActive tells whether the shadow was on before that.
    if (!IsApplicationMainForm() && FbIsNoBorder && BorderStyle() != ui::TFormBorderStyle::bsNone &&
        WindowState() != ui::TWindowState::wsMinimized) {
        SetBorderStyle(ui::TFormBorderStyle::bsNone);
        if (FbIsShowdownActive && FormShadow) {
            FormShadow->SetActive(true);
            platform::PostMessage(FormShadow->Handle(), WM_RESET_SHADOW, 0, 0);
        }
    }
    if (btnResize->Visible() || btnMax->Visible()) {
        const bool maximised = WindowState() == ui::TWindowState::wsMaximized;
        btnResize->SetVisible(maximised);
        btnMax->SetVisible(!maximised);
    }
    // Handle() creates the native window when there is none, so the allocation is checked first.
    if (WindowState() == ui::TWindowState::wsMaximized && HandleAllocated())
        platform::PostMessage(Handle(), WM_FIT_WORK_AREA, 1, 1);
}

// With a work area 1920 wide, pass 1 makes the window 1921 and the head bar 1919; pass 2 makes
// them 1919 and 1921. A pass value other than 1 takes the second branch, which posts nothing, so
// the sequence ends there.
void TMainForm::WMFitWorkArea(WPARAM pass) {
    const ui::TRect wa = ui::Screen().WorkAreaRect();
    if (!pnlHead->Visible()) {
        SetBounds(wa.Left, wa.Top, wa.Width(), wa.Height());
        return;
    }
    FbHandResizeing = true;
    // Clears the flag on every way out, exceptions included. The flag is a member of the window,
    // so it may be written only while the life token shows that the window still exists.
    struct Reset {
        bool& flag;
        std::weak_ptr<bool> alive;
        ~Reset() {
            if (!alive.expired()) flag = false;
        }
    } reset{FbHandResizeing, FLifeToken};
    // Two passes, one pixel apart, so that the head bar is laid out again on every desktop.
    if (pass == 1) {
        SetBounds(wa.Left, wa.Top, wa.Width() + 1, wa.Height());
        pnlHead->SetWidth(Width() - 2);
        if (!ProcessMessagesAndLive()) return;
        platform::PostMessage(Handle(), WM_FIT_WORK_AREA, 2, 2);
    } else {
        SetBounds(wa.Left, wa.Top, wa.Width() - 1, wa.Height());
        pnlHead->SetWidth(Width() + 2);
        ProcessMessagesAndLive();
    }
}

bool TMainForm::ProcessMessagesAndLive() {
    // The weak reference lives on the stack, because the members may be gone once the messages
    // have run.
    const std::weak_ptr<bool> alive = FLifeToken;
    ui::Application().ProcessMessages();
    return !alive.expired();
}

void TMainForm::MinWindow() {
    if (IsEmbeddedMode()) return;
    if (FbIsMainForm) {
        ui::Application().Restore();
        ui::Application().Minimize();
        return;
    }
    if (BorderStyle() == ui::TFormBorderStyle::bsNone) {
        FbIsNoBorder = true;
        // Minimised before the border changes: FormResize puts bsNone back in any other window
        // state.
        SetWindowState(ui::TWindowState::wsMinimized);
        SetBorderStyle(ui::TFormBorderStyle::bsSizeable);
        if (FormShadow) {
            FbIsShowdownActive = FormShadow->Active();
            FormShadow->SetActive(false);
        }
    } else {
        // Tells FormResize to leave the border of this window alone.
        FbIsNoBorder = false;
    }
}

// FCountedBubble makes repeated calls count a bubble once, and DoClose takes that count back. A
// delay of 0 leaves the window's own timer as it was; it does not stop it.
void TMainForm::SetAutoCloseTime(int iDelay) {
    if (FRunMode == TWebRunMode::RMAsPopBubble) {
        if (!FCountedBubble) {
            FCountedBubble = true;
            GetPortico().AddBubbleCnt();
        }
        if (auto* main = dynamic_cast<TMainForm*>(ui::Application().MainForm()); main && main->IsSubBrowser()) {
            main->tmrAutoClose->SetInterval(500);
            main->tmrAutoClose->SetEnabled(true);
        }
    }
    if (iDelay != 0) {
        tmrAutoClose->SetInterval(static_cast<unsigned>(iDelay));
        tmrAutoClose->SetEnabled(true);
    }
}

// An active window is left open and looked at again every 3 seconds. With a delay of 5000 ms, a
// window active at the first tick is tried again after 8 seconds, then 11.
void TMainForm::tmrAutoCloseTimer() {
    if (Active()) {
        tmrAutoClose->SetInterval(3000);
        return;
    }
    // CloseQuery returns this flag, so it must be set before the close message is handled.
    FbCanClose = true;
    platform::PostMessage(Handle(), platform::WM_CLOSE, 1, 1);
    tmrAutoClose->SetEnabled(false);
}

bool TMainForm::CloseQuery() {
    if (!ui::TForm::CloseQuery()) return false;
    // Closing the hub or the application's main form ends the whole process. The return value
    // matters only when a hook replaced the termination.
    if (!IsSubBrowser() || IsApplicationMainForm()) {
        EndProcessNow();
        return false;
    }
    return FbCanClose;
}

void TMainForm::DoClose(ui::TCloseAction& action) {
    ui::TForm::DoClose(action);
    if (IsApplicationMainForm()) {
        EndProcessNow();
        action = ui::TCloseAction::caNone;
        return;
    }
    if (FRunMode == TWebRunMode::RMAsPopBubble && FCountedBubble) {
        // Cleared together with the decrement, so a second close cannot lower the count twice.
        FCountedBubble = false;
        GetPortico().DecBubbleCnt();
    }
}
