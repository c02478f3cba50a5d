// TfrmSubBrowser: construction, creation parameters, WM_BRING_FRONT and the embedded window's
// messages to its caller.
#include "Hostcore/forms/SubBrowser.h"

#include "Hostcore/browser/BrowserHooks.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/forms/ProcessEnd.h"
#include "Hostcore/forms/FormMessages.h"
#include "Hostcore/forms/HubWindow.h"
#include "Hostcore/forms/WindowHandleFile.h"
#include "Hostcore/portico/Portico.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/ui/Application.h"
#include "shared/LogWriter.h"

using ui::HWND;
using ui::LPARAM;
using ui::LRESULT;
using ui::UINT;
using ui::WPARAM;

// InitForm is not called here, so the run mode stays RMBrowser and the form set keeps its
// defaults.
TfrmSubBrowser::TfrmSubBrowser(ui::TComponent* AOwner) : TMainForm(AOwner) { SubFormCreate(); }

// InitForm runs from this body and not from the base constructor, so virtual calls made in it
// reach the overrides of this class.
TfrmSubBrowser::TfrmSubBrowser(ui::TComponent* AOwner, const TOpenNewFormSet& S, TProcWebBrowserEventEx E)
    : TMainForm(AOwner) {
    SubFormCreate();
    if (S.RunMode == TWebRunMode::RMAsPopBubble) {
        // Read again by FormActivate, which gives the focus back to this window during the
        // bubble's first moments.
        FcurActiveWnd = ui::Screen().FocusedWindow();
        FInitPopTime = platform::GetClock().TickMs();
    }
    FRunMode = S.RunMode;
    InitForm(S, E);
}

// The base constructor must have built pnlHead by now, since the debug buttons are placed on it.
// The bubble styles in CreateParams apply only to a native window made after FRunMode has been
// set, not to the one made here.
void TfrmSubBrowser::SubFormCreate() {
    FLogClassName = ClassName();
    BuildDebugButtons();
    BuildTrayMenu();
    FCurFocus = 0;
    bDisableCaFree = false;
    if (TMainForm* hub = HubWindow()) hub->OnSubFormLive(true, this);
    // The first native window is made here, while the run mode is still RMBrowser.
    FCreatedHandle = Handle();
    if (GetPortico().ControlParams.gUserCorvaneClassRoom) WriteWindowHandleFile(ClassName(), FCreatedHandle);
    // The handler captures this, so the destructor has to remove it.
    activateHandler_ = ui::Application().AddActivateHandler([this](bool active) {
        if (active) ApplicationActivate();
    });
}

// The activation handler goes first, because it would call into a window being destroyed. The hub
// is told while the object is still whole, so its registry does not keep a dead address.
TfrmSubBrowser::~TfrmSubBrowser() {
    ui::Application().RemoveActivateHandler(activateHandler_);
    if (TMainForm* hub = HubWindow()) hub->OnSubFormLive(false, this);
    FCnTrayIcon.reset();
}

// The buttons stay hidden until WMBringFront finds a view with debugging enabled. Each click looks
// up the current view anew, since it can change or be null.
void TfrmSubBrowser::BuildDebugButtons() {
    auto button = [this](const char* caption, int left) {
        auto* b = new ui::TSpeedButton(this);
        b->SetParent(pnlHead);
        b->SetCaption(caption);
        b->SetBounds(left, 3, 27, 16);
        b->Hide();
        return b;
    };
    btnDebug = button("调试", 8);
    btnRefresh = button("刷新", 30);
    btnDebugClose = button("关闭", 56);
    btnDebug->OnClick = [this](ui::TComponent*) {
        if (TMyBrowser* v = getCurrentCef()) v->ShowDebugForm();
    };
    btnRefresh->OnClick = [this](ui::TComponent*) {
        if (TMyBrowser* v = getCurrentCef()) v->Reload();
    };
    btnDebugClose->OnClick = [this](ui::TComponent*) {
        if (TMyBrowser* v = getCurrentCef()) v->SendWindowCloseEvent();
        btnClose->Click();
    };
}

// The exit item does its clean-up before EndProcessNow, as nothing after a termination runs,
// destructors included. Windows can leave the icon of a terminated process in the tray, so it is
// hidden by hand.
void TfrmSubBrowser::BuildTrayMenu() {
    pmTray = new ui::TPopupMenu(this);
    pmTray->Items.Add("打开(&O)")->OnClick = [](ui::TComponent*) { ui::Application().Restore(); };
    pmTray->Items.Add("-");
    pmTray->Items.Add("退出软件(&E)")->OnClick = [this](ui::TComponent*) {
        if (BrowserHooks().OfflineSaveNow) BrowserHooks().OfflineSaveNow();
        if (FCnTrayIcon) FCnTrayIcon->SetVisible(false);
        EndProcessNow();
    };
}

// The first matching rule decides: bubble, then sub-process or RMSingleProcInc, then the taskbar
// mode. The base class fills params first, so the changes here add to its values.
void TfrmSubBrowser::CreateParams(ui::TCreateParams& params) {
    TMainForm::CreateParams(params);
    const TControlParams& cp = GetPortico().ControlParams;
    if (FRunMode == TWebRunMode::RMAsPopBubble) {
        params.ExStyle = (params.ExStyle | 0x08080088u) & ~0x200u;
        params.Style |= 0x80000000u;
        // Without an owner the bubble is not hidden when another window is minimised.
        params.WndParent = 0;
        // Layered without attributes would stay invisible: full opacity.
        SetAlphaBlend(false, 255);
        return;
    }
    if (cp.bInSubProc || FRunMode == TWebRunMode::RMSingleProcInc) {
        // A tool window gets no taskbar button.
        params.ExStyle |= ui::WS_EX_TOOLWINDOW;
        return;
    }
    switch (cp.iTaskbarICOMode) {
        case 0:
        case 3:
            // This method runs again whenever the native window is made again; the test on
            // FCnTrayIcon keeps it to one icon. The factory may be unset or return null, and the
            // window then goes without an icon.
            if (IsApplicationMainForm() && !FCnTrayIcon && WindowDecorations().MakeTrayIcon) {
                FCnTrayIcon = WindowDecorations().MakeTrayIcon(*this);
                if (FCnTrayIcon) {
                    const std::string title = ui::Application().Title();
                    // Mode 3 creates the icon but keeps it hidden; mode 0 shows it at once with a
                    // greeting.
                    if (cp.iTaskbarICOMode == 3) {
                        FCnTrayIcon->Tag = 100;
                        FCnTrayIcon->SetVisible(false);
                    } else {
                        FCnTrayIcon->SetVisible(true);
                        FCnTrayIcon->ShowBalloon(title, "欢迎使用" + title, 1, 3000);
                    }
                }
            }
            break;
        case 2:
            // Gives secondary windows a taskbar button of their own.
            if (!IsApplicationMainForm()) params.ExStyle |= ui::WS_EX_APPWINDOW;
            break;
        default: break;
    }
}

void TfrmSubBrowser::WMBringFront(WPARAM wParam) {
    if (FRunMode == TWebRunMode::RMSingleProcInc) pnl_Container->BevelOuter = ui::TBevelCut::bvNone;
    if (!IsEmbeddedMode()) {
        BringToFront();
        ui::Application().BringToFront();
        // Only the value 101 restores the remembered focus. Clearing FCurFocus afterwards makes it
        // work once, so a later message does not pull the focus back again.
        if (wParam == 101 && FCurFocus != 0) {
            WriteLogLine("TfrmSubBrowser.wmBringFront " + std::to_string(Handle()));
            if (auto* f = ui::TForm::FromHandle(FCurFocus)) f->SetFocus();
            FCurFocus = 0;
        }
    }
    if (TMyBrowser* v = getCurrentCef(); v && v->isDebugEnable())
        for (ui::TSpeedButton* b : {btnDebug, btnRefresh, btnDebugClose}) b->Show();
}

void TfrmSubBrowser::WndProc(ui::TMessage& m) {
    if (m.Msg == WM_BRING_FRONT) {
        WMBringFront(m.WParam);
        return;
    }
    if (FOpenFormSet.CallerHd != 0) {
        // The caller is told to draw its title bar as active while the embedded window holds the
        // activation. The message then still goes on to the base class.
        if (m.Msg == ui::WM_NCACTIVATE && m.WParam == 1) {
            platform::PostMessage(FOpenFormSet.CallerHd, ui::WM_NCACTIVATE, 1, 0);
            WriteLogLine("WndProc WM_NCACTIVATE " + std::to_string(Handle()));
        } else if (m.Msg == ui::WM_MOUSEACTIVATE) {
            // An embedded window does not take the activation from its caller by a click.
            m.Result = 3;
            return;
        }
    }
    TMainForm::WndProc(m);
}

void TfrmSubBrowser::SetMainFormToFront() {}

// Handles an activation only if more than 500 ms have passed since the last one handled. Of
// activations at 1000, 1300 and 1600 ms, the second is dropped and the third counts, being 600 ms
// after the first.
void TfrmSubBrowser::ApplicationActivate() {
    if (!Active()) return;
    const std::int64_t now = platform::GetClock().TickMs();
    if (now - FPreBringFrontTime <= 500) return;
    FPreBringFrontTime = now;
    SetMainFormToFront();
    if (IsEmbeddedMode() && FOpenFormSet.CallerHd != 0) {
        // Remembered before the caller is notified, because its reaction may move the focus.
        FCurFocus = ui::Screen().FocusedWindow();
        platform::PostMessage(FOpenFormSet.CallerHd, WM_CALLER_COMMAND, 4, Handle());
    }
}

void TfrmSubBrowser::Activated(bool active) {
    TMainForm::Activated(active);
    if (active) FormActivate();
}

void TfrmSubBrowser::FormActivate() {
    // HandleIfAllocated is used so that writing a log line does not create a native window.
    WriteLogLine("FormActivate " + std::to_string(HandleIfAllocated()));
    if (FRunMode != TWebRunMode::RMAsPopBubble || FcurActiveWnd == 0) return;
    // For a bubble set up at 10000 ms, an activation at 10599 hands the focus back, while one at
    // 10600 lets the bubble keep it.
    if (platform::GetClock().TickMs() - FInitPopTime < 600) {
        // The page that popped the bubble keeps the keyboard.
        if (auto* f = ui::TForm::FromHandle(FcurActiveWnd)) f->SetFocus();
    }
}
