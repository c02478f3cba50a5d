// OpenSubBrowser, the default control parameters, and the roads through which a window opens a
// URL in a new window: showUrlInNewForm (also across threads), its IE variant, ForceOpenNewForm.
#include "Hostcore/forms/WindowOpening.h"

#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/contexts/ControlParamsInf.h"
#include "Hostcore/forms/FormMessages.h"
#include "Hostcore/forms/LoadingPage.h"
#include "Hostcore/forms/SubBrowser.h"
#include "Hostcore/portico/Portico.h"
#include "engine/iecontrol/IeWebBrowser.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "platform/ui/Application.h"
#include "shared/LogWriter.h"

using ui::HWND;
using ui::LPARAM;
using ui::LRESULT;
using ui::UINT;
using ui::WPARAM;

void FillDefaultControlParams(IControlParamsInf* p) {
    // A null set is ignored. These values differ from the fallbacks in MakeSubBrowserFormSet: a
    // filled set shows the head bar, while a set lacking HideHeadBar hides it.
    if (!p) return;
    p->SetIntParamValue("OpenMode", 3);
    p->SetBooleanParamValue("HideHeadBar", false);
    p->SetBooleanParamValue("HideBoard", false);
    p->SetBooleanParamValue("HidePageControl", false);
    p->SetBooleanParamValue("HideToolBar", false);
    p->SetBooleanParamValue("Fixed", false);
    p->SetIntParamValue("HideWebBoarder", 1);
    p->SetIntParamValue("HideActionButton", 0);
    p->SetBooleanParamValue("NeedShow", true);
    p->SetIntParamValue("Width", 1000);
    p->SetIntParamValue("Height", 700);
}

IControlParamsInf* NewControlParams() {
    // The smart pointer releases the set if filling it throws; Detach then passes its reference to
    // the caller without releasing it.
    TIntfPtr<IControlParamsInf> p(new TControlParamsInf());
    FillDefaultControlParams(p.get());
    return p.Detach();
}

TOpenNewFormSet MakeSubBrowserFormSet(HWND caller, bool bUseIE, IControlParamsInf* p, const std::string& sUrl) {
    TOpenNewFormSet s{};
    s.CallerHd = caller;
    s.bUseIE = bUseIE;
    s.SetUrl(sUrl);
    // A caller handle means the window will sit inside that caller's window; without one it is an
    // application window. Only AsPopBubble equal to 1 overrides this choice.
    const TWebRunMode byCaller = caller != 0 ? TWebRunMode::RMSingleProcInc : TWebRunMode::RMAsAppForm;
    if (p) {
        s.bNeedShow = p->GetParamAsBoolean("NeedShow", false);
        // The number is narrowed to one byte before it becomes a state, so 259 would be read as 3.
        s.iOpenStat = static_cast<TOpenState>(static_cast<std::uint8_t>(p->GetParamAsInteger("OpenMode", 3)));
        s.bHideHeadBar = p->GetParamAsBoolean("HideHeadBar", true);
        s.bHideBoard = p->GetParamAsBoolean("HideBoard", true);
        s.bHidePageControl = p->GetParamAsBoolean("HidePageControl", true);
        s.bHideToolBar = p->GetParamAsBoolean("HideToolBar", true);
        s.bFixed = p->GetParamAsBoolean("Fixed", false);
        s.bHideWebBoarder = static_cast<std::uint8_t>(p->GetParamAsInteger("HideWebBoarder", 1));
        s.bHideActionButton = p->GetParamAsInteger("HideActionButton", 1);
        s.popMax = p->GetParamAsBoolean("popMax", false);
        s.RunMode = p->GetParamAsInteger("AsPopBubble", 0) == 1 ? TWebRunMode::RMAsPopBubble : byCaller;
        const int w = p->GetParamAsInteger("Width", 0), h = p->GetParamAsInteger("Height", 0);
        // Negative sizes become 0, as does a missing key: Width -5 gives iWidth 0.
        s.iWidth = w > 0 ? w : 0;
        s.iHeight = h > 0 ? h : 0;
    } else {
        // Without parameters the bars and board are hidden and the window is not to be shown. Only
        // bFixed comes from the global settings; the size is a set 1024 by 768.
        s.bNeedShow = false;
        s.iOpenStat = TOpenState::OSAuto;
        s.bHideHeadBar = s.bHideBoard = s.bHidePageControl = s.bHideToolBar = true;
        s.bFixed = GetPortico().ControlParams.FormParam.bFixed;
        s.bHideWebBoarder = 1;
        s.bHideActionButton = 1;
        s.RunMode = byCaller;
        s.iWidth = 1024;
        s.iHeight = 768;
    }
    return s;
}

TMainForm* OpenSubBrowser(HWND caller, void* userContext, bool bUseIE, IControlParamsInf* params,
                          TProcWebBrowserEventEx aWebEventEx, const std::string& sUrl) {
    // No exception leaves this function. A failure of any kind becomes nullptr, though only those
    // derived from std::exception are logged, so callers must test the result.
    try {
        const TOpenNewFormSet s = MakeSubBrowserFormSet(caller, bUseIE, params, sUrl);
        auto* w = new TfrmSubBrowser(&ui::Application(), s, aWebEventEx);
        w->SetCaption(GetPortico().ControlParams.sGlobalTitle);
        w->FuserContext = userContext;
        // Closing stays barred while the window is being set up. The bar is lifted at the end only
        // when there is no caller; a window made for a caller's panel leaves here with it still in
        // place.
        w->FbCanClose = false;
        // A window for a caller's panel is shown inside the caller's window.
        if (s.RunMode == TWebRunMode::RMSingleProcInc && caller != 0) w->SetParentWindow(caller);
        w->SetUrl(s.Url());
        if (s.popMax) w->SetWindowState(ui::TWindowState::wsMaximized);
        if (caller == 0) w->FbCanClose = true;
        return w;
    } catch (const std::exception& e) {
        WriteLogLine(std::string("OpenSubBrowser异常：") + e.what());
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

bool TMainForm::showUrlInNewForm(const std::string& sUrl, const TOpenNewFormSet& theFormSet,
                                 TProcWebBrowserEventEx OnWebEventEx, TMainForm*& retForm) {
    retForm = nullptr;
    // Windows are made on the thread this form belongs to. From another thread the request goes as
    // a message to the form's own handle, and SendMessage blocks until it is answered.
    if (platform::GetCurrentThreadId() != FCurrentThreadID) {
        // The URL and the copy live on this stack until the window's thread has answered.
        const std::string url = sUrl;
        const TOpenNewFormSet copy = theFormSet;
        const LRESULT r = platform::SendMessage(Handle(), WM_OPEN_IN_NEW_FORM, reinterpret_cast<WPARAM>(url.c_str()),
                                                reinterpret_cast<LPARAM>(&copy));
        // The answer is either the new window's pointer carried in the result, or one of two
        // failure values: 0 and kOpenInNewFormFailed.
        if (r != 0 && r != kOpenInNewFormFailed) {
            retForm = reinterpret_cast<TMainForm*>(static_cast<std::intptr_t>(r));
            return true;
        }
        return false;
    }
    const TControlParams& cp = GetPortico().ControlParams;
    // This window's own FOpenFormSet decides between new window and tab, not the iOpenStat of
    // theFormSet. ForceOpenNewForm relies on that when it changes the member before calling.
    switch (FOpenFormSet.iOpenStat) {
        case TOpenState::OSNewWindow: {
            // Stored sub-form parameters take over completely: the window is built from them, and
            // theFormSet plays no part in this branch.
            if (FSubFormParams) {
                TMainForm* w = OpenSubBrowser(0, FuserContext, false, FSubFormParams.get(), OnWebEventEx, sUrl);
                if (!w) return false;
                // OpenSubBrowser may have picked RMAsPopBubble from AsPopBubble; a window opened
                // this way runs as an application window regardless.
                w->SetRunMode(TWebRunMode::RMAsAppForm);
                retForm = w;
                w->Show();
                if (w->OpenFormSet().bNeedShow) {
                    w->Show();
                    if (cp.FormParam.SubFormFullScreen) w->SetWindowState(ui::TWindowState::wsMaximized);
                } else {
                    w->Hide();
                }
                return true;
            }
            auto* w = new TfrmSubBrowser(&ui::Application(), theFormSet, OnWebEventEx);
            w->FbSelfIsPopoutForm = FbSelfIsPopoutForm;
            w->SetOpenFormSet(theFormSet);
            if (cp.bInSubProc) w->SetRunMode(TWebRunMode::RMMutiProcInc);
            w->SetUrl(sUrl);
            const std::string loading = WriteLoadingPage(sUrl);
            // The loading page replaces the address just set. If it could not be written the text
            // is empty, and sUrl stays as the address.
            if (!loading.empty()) w->SetUrl(loading);
            w->SetCaption(cp.sGlobalTitle);
            retForm = w;
            w->Show();
            if (!theFormSet.bNeedShow) w->Hide();
            if (cp.bInSubProc && theFormSet.CallerHd != 0) {
                const int sw = ui::Screen().Width(), sh = ui::Screen().Height();
                // Parks the window off the left edge at full screen size. On a screen 1920 wide,
                // Left is -2020 and the right edge lies at -100, so nothing of it shows on that
                // screen.
                w->SetBounds(-sw - 100, w->Top(), sw, sh);
            }
            return true;
        }
        case TOpenState::OSInTAB:
            // Tab mode makes no window: this one navigates and returns itself, so the caller may
            // get back the form it called.
            SetUrl(sUrl);
            retForm = this;
            return true;
        default: return false;
    }
}

bool TMainForm::showUrlInNewFormForIE(void*& ppDisp, const TOpenNewFormSet& theFormSet, TMainForm*& retForm) {
    ppDisp = nullptr;
    retForm = nullptr;
    if (platform::GetCurrentThreadId() != FCurrentThreadID) {
        // Across threads a blank page is opened by way of showUrlInNewForm. ppDisp remains null on
        // this road even when the result is true, so callers must check it separately.
        if (!showUrlInNewForm("about:blank", theFormSet, FOnWebEventEx, retForm)) return false;
        return true;
    }
    auto automationOf = [](TMainForm* w) -> void* {
        TMyBrowser* view = w->getCurrentCef();
        if (!view) return nullptr;
        // The browser is created first, because the IE control is asked for straight afterwards. A
        // view without one yields null.
        view->createCefBrowser();
        iecontrol::TIeWebBrowser* ie = view->ieWebBrowser();
        // The cast to the interface must come before the conversion to void*: with several base
        // classes the interface may lie at another address than the object.
        return ie ? static_cast<iecontrol::IWebBrowserAutomation*>(ie) : nullptr;
    };
    switch (FOpenFormSet.iOpenStat) {
        case TOpenState::OSNewWindow: {
            auto* w = new TfrmSubBrowser(&ui::Application(), theFormSet, FOnWebEventEx);
            w->FbSelfIsPopoutForm = FbSelfIsPopoutForm;
            w->SetOpenFormSet(theFormSet);
            retForm = w;
            ppDisp = automationOf(w);
            if (theFormSet.bNeedShow) w->Show();
            return true;
        }
        case TOpenState::OSInTAB:
            // No navigation; the next one must not be taken for a repeat.
            FUrl.clear();
            // Both remembered addresses are cleared, the requested and the shown one.
            FCurShowedUrl.clear();
            ppDisp = automationOf(this);
            retForm = this;
            return true;
        default: return false;
    }
}

TMainForm* TMainForm::ForceOpenNewForm(HWND aCallerHandle, bool bNeedShow, TProcWebBrowserEventEx OnWebEventEx,
                                       bool bUseIE, bool bHidePageControl, bool bHideHeadBar, bool bHideStatusBar,
                                       bool bHideToolBar, bool bHideBoard, const std::string& sUrl,
                                       std::int32_t bHideActionButton, std::uint8_t bHideWebBoarder) {
    // showUrlInNewForm reads the mode from FOpenFormSet, so the member itself is changed for the
    // length of the call. The destructor of Restore puts the old set back on every way out,
    // exceptions included; saved is declared first and therefore outlives it.
    const TOpenNewFormSet saved = FOpenFormSet;
    struct Restore {
        TMainForm& self;
        const TOpenNewFormSet& saved;
        ~Restore() { self.FOpenFormSet = saved; }
    } restore{*this, saved};
    FOpenFormSet.bNeedShow = bNeedShow;
    FOpenFormSet.bHideBoard = bHideBoard;
    FOpenFormSet.bHidePageControl = bHidePageControl;
    FOpenFormSet.bHideHeadBar = bHideHeadBar;
    FOpenFormSet.bHideStatusBar = bHideStatusBar;
    FOpenFormSet.bHideToolBar = bHideToolBar;
    FOpenFormSet.bHideActionButton = bHideActionButton;
    FOpenFormSet.bHideWebBoarder = bHideWebBoarder;
    FOpenFormSet.bUseIE = bUseIE;
    FOpenFormSet.CallerHd = aCallerHandle;
    // Forces a new window even where this form normally opens addresses in a tab.
    FOpenFormSet.iOpenStat = TOpenState::OSNewWindow;
    TMainForm* w = nullptr;
    try {
        if (!showUrlInNewForm(sUrl, FOpenFormSet, OnWebEventEx, w)) w = nullptr;
    } catch (const std::exception& e) {
        WriteLogLine(std::string("ForceOpenNewForm异常：") + e.what());
        w = nullptr;
    }
    if (w) {
        TOpenNewFormSet& ws = w->OpenFormSet();
        // The new window gets this form's usual open state instead of the forced one, so its own
        // later openings follow the normal mode.
        ws.iOpenStat = saved.iOpenStat;
        // These flags are adjusted after the window was built and shown, so they change its stored
        // set, not the arguments it was made with. A hidden head bar clears the hiding of the page
        // control.
        if (ws.bHideHeadBar) ws.bHidePageControl = false;
        ws.bHideToolBar = bHideToolBar;
        ws.bHideBoard = false;
        ws.bHideActionButton = 0;
    }
    return w;
}
