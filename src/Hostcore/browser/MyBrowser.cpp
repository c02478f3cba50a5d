// TMyBrowser: construction and destruction, properties, the root-window helpers and the view's
// window messages.
#include "Hostcore/browser/MyBrowser.h"

#include "Hostcore/browser/BrowserHooks.h"
#include "Hostcore/browser/BrowserList.h"
#include "Hostcore/browser/BrowserMessages.h"
#include "Hostcore/browser/HostEvents.h"
#include "Hostcore/browser/PageFailures.h"
#include "Hostcore/browser/PageCallback.h"
#include "Hostcore/forms/MainForm.h"
#include "Hostcore/forms/ObjectAddress.h"
#include "Hostcore/forms/WebDebugForm.h"
#include "Hostcore/portico/Portico.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "Hostcore/script/uPSScriptMain.h"
#include "engine/iecontrol/IeWebBrowser.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/ui/Application.h"
#include "shared/LogWriter.h"
#include "shared/UrlForLog.h"

using ui::HWND;
using ui::LPARAM;
using ui::LRESULT;
using ui::UINT;
using ui::WPARAM;


TMyBrowser::TMyBrowser(ui::TComponent* AOwner, bool) : ui::TPanel(AOwner) {
    SetBounds(0, 0, 622, 400);
    SetColor(ui::clWhite);
    BevelOuter = ui::TBevelCut::bvNone;
    pnlArea = new ui::TPanel(this);
    pnlArea->SetParent(this);
    pnlArea->SetAlign(ui::TAlign::alClient);
    pnlArea->BevelOuter = ui::TBevelCut::bvNone;
    pnlArea->SetColor(ui::clWhite);
    constexpr ui::TColor kProgressColor = 16378587;
    pnlProgress = new ui::TPanel(this);
    pnlProgress->SetParent(this);
    pnlProgress->SetVisible(false);
    pnlProgress->SetAlign(ui::TAlign::alBottom);
    pnlProgress->SetHeight(17);
    pnlProgress->BevelOuter = ui::TBevelCut::bvNone;
    pnlProgress->SetColor(kProgressColor);
    gauProgress = new ui::TGauge(pnlProgress);
    gauProgress->SetParent(pnlProgress);
    gauProgress->SetAlign(ui::TAlign::alClient);
    gauProgress->ForeColor = kProgressColor;

    // Interval and handler are set while the timer is off, so it cannot tick half set up. All
    // three timers below start stopped.
    auto timer = [this](unsigned ms, bool on, void (TMyBrowser::*tick)()) {
        auto* t = new ui::TTimer(this);
        t->SetEnabled(false);
        t->SetInterval(ms);
        t->OnTimer = [this, tick](ui::TComponent*) { (this->*tick)(); };
        if (on) t->SetEnabled(true);
        return t;
    };
    Timer3 = timer(1000, false, &TMyBrowser::Timer3Timer);
    tmrTest = timer(1300, false, &TMyBrowser::tmrTestTimer);
    tmrChkWebIsClose = timer(1000, false, &TMyBrowser::tmrChkWebIsCloseTimer);

    FpreLoadTime = platform::GetClock().TickMs();
    // The script host gets a null form when the owner is not a TForm.
    FPSScriptMgnt = std::make_unique<TPSScriptMgnt>(dynamic_cast<ui::TForm*>(AOwner));
    FPSScriptMgnt->OnExcuteJavaScript = [this](const std::string& s) {
        ExcuteScript(s);
        return true;
    };
    // Registered last, so the list does not offer a view whose panels, timers or script host are
    // still missing.
    RegisterBrowser(this);
}

// The order matters: the view leaves the list first, so nothing finds it there half destroyed. The
// debug form goes before the browser it inspects, and the script host after that browser.
TMyBrowser::~TMyBrowser() {
    WriteLogLine("释放TMyBrowser：[" + ObjectAddressText(this) + "]" + UrlForLog(Furl));
    UnregisterBrowser(this);
    FlstRegFuns.Clear();
    ClearResources();
    FDebugForm.reset();
    FreeCefBrowser();
    FPSScriptMgnt.reset();
    WriteLogLine("释放TMyBrowser：[" + ObjectAddressText(this) + "] END");
}

// The document engine is used when either the global setting or this view asks for it, so
// SetUseIE(false) has no effect on the result while gIsUseCef is off.
bool TMyBrowser::UseIE() const { return !GetPortico().ControlParams.gIsUseCef || FUseIE; }

// Switching away from WebKit takes two steps: the first call with true only marks the browser
// hidden, and a further one frees it. A call with false changes neither the browser nor its mark.
void TMyBrowser::SetUseIE(bool value) {
    FUseIE = value;
    if (cefBrowser_ && value) {
        if (cefBrowser_->hidden) FreeCefBrowser();
        else cefBrowser_->hidden = true;
    }
}

// Views under one root window share that window's set, so an open state changed through one view
// applies to the others. The view's own set serves only without a root.
TOpenNewFormSet& TMyBrowser::OpenFormSet() {
    if (TMainForm* root = GetRootForm()) return root->OpenFormSet();
    return FFormSet;
}

// The file is opened on each call, so an edited setting counts from the next call. Without the
// entry debugging is off.
bool TMyBrowser::isDebugEnable() const {
    platform::IniFile ini(HostcoreFolder() + "config.ini");
    return ini.ReadInteger("system", "Debug", 0) == 1;
}

// The parents are walked once and the result is kept, even when it is null. The first call
// therefore has to come after the view is placed in its window.
TMainForm* TMyBrowser::GetRootForm() {
    if (!FRootSearched) {
        FRootSearched = true;
        for (ui::TWinControl* p = Parent(); p; p = p->Parent())
            if (auto* f = dynamic_cast<TMainForm*>(p)) {
                FTheRootForm = f;
                break;
            }
    }
    return FTheRootForm;
}

// A view without a root form counts as controlled by a host, as does one whose root form sits
// inside another window.
bool TMyBrowser::IsHostControlled() {
    TMainForm* root = GetRootForm();
    return !root || root->Parent() != nullptr || root->RunMode() == TWebRunMode::RMSingleProcInc;
}

// Here a missing root form means no target, the opposite of its meaning in IsHostControlled,
// except in a sub-process, where the answer is yes before the root is looked at.
bool TMyBrowser::HasEventTarget() {
    if (GetPortico().ControlParams.bInSubProc) return true;
    TMainForm* root = GetRootForm();
    return root && (root->RunMode() == TWebRunMode::RMSingleProcInc || root->RunMode() == TWebRunMode::RMAsAppForm);
}

// Without a root form the topmost parent stands in, or the view itself when it has no parent.
HWND TMyBrowser::GetRootHandle() {
    if (TMainForm* root = GetRootForm()) return root->Handle();
    ui::TWinControl* top = this;
    while (top->Parent()) top = top->Parent();
    return top->Handle();
}

// Browsers are matched by identifier, not by pointer. A null frame is taken as the main one.
bool TMyBrowser::IsOwnMainFrame(engine::CefRefPtr<engine::ICefBrowser> browser, engine::CefRefPtr<engine::ICefFrame> frame) {
    auto own = EngineBrowser();
    if (!browser || !own || browser->GetIdentifier() != own->GetIdentifier()) return false;
    return !frame || frame->IsMain();
}

// The main form is closed directly only when iTaskbarICOMode is 0. In the other cases the close is
// posted, so this method returns before the form handles it. The offline data is saved first
// whenever the main form is involved, but not for a secondary window.
void TMyBrowser::CloseRootForm() {
    TMainForm* root = GetRootForm();
    if (!root) return;
    const bool isMain = ui::Application().MainForm() == root;
    if (!isMain || GetPortico().ControlParams.iTaskbarICOMode != 0) {
        if (isMain && BrowserHooks().OfflineSaveNow) BrowserHooks().OfflineSaveNow();
        platform::PostMessage(root->Handle(), platform::WM_CLOSE, 1, 1);
        return;
    }
    if (BrowserHooks().OfflineSaveNow) BrowserHooks().OfflineSaveNow();
    root->Close();
}

void TMyBrowser::UnRegFun() { UnregisterBrowser(this); }

void TMyBrowser::SendWindowCloseEvent() {
    RaiseHostEvent(*this, 8, "OnEventWindowClose", {{"URL", Furl}});
}

// Has to agree with WndProc: a message whose parameters are read there as pointers belongs in this
// test too.
bool TMyBrowser::CarriesPointer(UINT msg, WPARAM wParam, LPARAM lParam) const {
    // A script text and a reply text: pointers into the sender's memory.
    if (msg == WM_EXECUTE_SCRIPT || msg == WM_CALL_JS_FUNCTION) return true;
    return ui::TPanel::CarriesPointer(msg, wParam, lParam);
}

// Standard exceptions end here as a log line, so a failing handler does not unwind into the
// message loop. m.Result keeps whatever was set before the throw.
void TMyBrowser::WndProc(ui::TMessage& m) {
    try {
        switch (m.Msg) {
            case WM_EXECUTE_SCRIPT: {
                // Set before the script runs, so the sender gets 100 even for a null text or a
                // script that throws.
                m.Result = 100;
                const char* script = reinterpret_cast<const char*>(m.WParam);
                if (script) ExcuteScript(script);
                return;
            }
            case WM_LOAD_URL: WMLoadUrl(m.WParam); return;
            case WM_CALL_JS_FUNCTION: m.Result = WMCallJsFunction(*this, m.WParam, m.LParam); return;
            case WM_LOAD_FAILED: ShowOfflinePage(*this, static_cast<int>(m.WParam)); return;
            case WM_RUNTIME_DOWNLOAD_FAILED:
                platform::ShowMessageBox("无法下载必要的运行文件！", "错误", platform::MB_ICONWARNING | 0x40000);
                return;
            case WM_NOTIFY_LOAD_END: WMNotifyLoadEnd(); return;
            case WM_SAVE_TEXT_URL: WMSaveTextUrl(); return;
            case 2036:  // the window acts on its own copy of WM_PAGE_LOADED
                return;
            default: break;
        }
        ui::TPanel::WndProc(m);
    } catch (const std::exception& e) {
        WriteLogLine(std::string("Error:") + e.what());
    }
}

void TMyBrowser::WMNotifyLoadEnd() {
    // The typeof test keeps a page that defines no OnLoadEnd from raising a script error.
    ExcuteScript("if (typeof(OnLoadEnd) == 'function'){OnLoadEnd();}");
    WriteLogLine("已触发OnLoadEnd");
}

// The panel takes its new size first; the engine controls are then fitted to it.
void TMyBrowser::Resize() {
    ui::TPanel::Resize();
    PlaceIeControl();
    FitEngineWidget();
}

// With the document engine, or before a WebKit browser exists, the user is told that debugging
// cannot open. When config.ini has it switched off, the call ends silently.
void TMyBrowser::ShowDebugForm() {
    auto b = EngineBrowser();
    if (UseIE() || !b) {
        platform::ShowMessageBox("无法打开调试", "");
        return;
    }
    if (!isDebugEnable()) return;
    auto host = b->GetHost();
    if (!host) return;
    if (!FDebugForm) FDebugForm = std::make_unique<TfrmWEBDebug>(nullptr);
    FDebugForm->ShowInspectorOf(*host);
}
