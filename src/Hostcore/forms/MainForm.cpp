// TMainForm: construction, layout, initialisation for a form set, navigation, parking, the
// show handler and the browser style.
#include "Hostcore/forms/MainForm.h"
#include "Hostcore/forms/ObjectAddress.h"

#include "Hostcore/browser/BrowserHooks.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/forms/Bubbles.h"
#include "Hostcore/forms/FormMessages.h"
#include "Hostcore/forms/HubWindow.h"
#include "Hostcore/forms/WindowDecorations.h"
#include "Hostcore/forms/WindowHandleFile.h"
#include "Hostcore/portico/Portico.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/Window.h"
#include "platform/ui/Application.h"
#include "shared/LogWriter.h"
#include "shared/UrlForLog.h"

using ui::HWND;
using ui::LPARAM;
using ui::LRESULT;
using ui::UINT;
using ui::WPARAM;


// The order matters: FormCreate sets the caption and may ask for the window handle, on a form that
// is already laid out.
TMainForm::TMainForm(ui::TComponent* AOwner) : ui::TForm(AOwner) {
    BuildLayout();
    FormCreate();
}

// The delegated constructor has finished layout and basic state before InitForm runs. InitForm
// ends with Show, so the window can already be showing when this constructor returns.
TMainForm::TMainForm(ui::TComponent* AOwner, const TOpenNewFormSet& theFormSet, TProcWebBrowserEventEx aWebEventEx)
    : TMainForm(AOwner) {
    FRunMode = theFormSet.RunMode;
    InitForm(theFormSet, aWebEventEx);
}

TMainForm::~TMainForm() {
    // Comes first so that HubWindow stops answering this form before it is taken apart; for other
    // windows it changes nothing.
    ForgetHubWindow(this);
    WriteLogLine("释放" + FLogClassName + "：[" + ObjectAddressText(this) + "]" + UrlForLog(FUrl));
    if (!FFormName.empty() && GetPortico().DeleteFrom(FFormName)) WriteLogLine("已移除" + FFormName);
    // The shadow follows this form, so it is released while the form is still whole, ahead of the
    // base destructor.
    FormShadow.reset();
    WriteLogLine("释放" + FLogClassName + "：[" + ObjectAddressText(this) + "]" + UrlForLog(FUrl) + " END");
}

// Builds the fixed part of the window: the container fills the form and the head bar sits at its
// top. The browser view is added to the container later, by InitForm or getCurrentCef, and takes
// the space that is left.
void TMainForm::BuildLayout() {
    SetBorderStyle(ui::TFormBorderStyle::bsNone);
    SetCaption("Corvane浏览器");
    SetBounds(Left(), Top(), 626, 400);
    SetColor(0xFFFFFF);
    SetPosition(ui::TPosition::poScreenCenter);
    KeyPreview = true;

    pnl_Container = new ui::TPanel(this);
    pnl_Container->SetParent(this);
    pnl_Container->SetAlign(ui::TAlign::alClient);
    pnl_Container->BevelKind = ui::TBevelKind::bkTile;
    pnl_Container->BevelOuter = ui::TBevelCut::bvNone;
    pnl_Container->SetColor(ui::clWhite);

    pnlHead = new ui::TPanel(this);
    pnlHead->SetParent(pnl_Container);
    pnlHead->SetAlign(ui::TAlign::alTop);
    pnlHead->SetHeight(24);
    pnlHead->SetColor(16448250);
    pnlHead->BevelOuter = ui::TBevelCut::bvNone;
    pnlHead->DoubleBuffered = true;

    lblTitle = new ui::TLabel(this);
    lblTitle->SetParent(pnlHead);
    lblTitle->SetBounds(8, 5, 500, 12);
    lblTitle->SetFontColor(7105644);
    lblTitle->OnDblClick = [this](ui::TComponent*) {
        // With both size buttons hidden the window may not change its size, so a double click does
        // nothing.
        if (!btnResize->Visible() && !btnMax->Visible()) return;
        SetWindowState(WindowState() == ui::TWindowState::wsMaximized ? ui::TWindowState::wsNormal
                                                                       : ui::TWindowState::wsMaximized);
    };
    lblTitle->OnMouseDown = [this](ui::TComponent*, int, int) { MoveWindow(); };

    // All four buttons start at x = 0, on top of each other; FormShow asks for their layout.
    auto button = [this](const char* caption) {
        auto* b = new ui::TSpeedButton(this);
        b->SetParent(pnlHead);
        b->Flat = true;
        b->SetCaption(caption);
        b->SetBounds(0, 2, 18, 18);
        return b;
    };
    btnMin = button("_");
    btnMax = button("□");
    btnResize = button("❐");
    btnClose = button("×");
    // The window starts in its normal state, so only the maximise button of the pair is offered.
    btnResize->Hide();
    btnClose->OnClick = [this](ui::TComponent*) {
        if (IsApplicationMainForm() && BrowserHooks().OfflineSaveNow) BrowserHooks().OfflineSaveNow();
        // Set before Close, so that the handling of the close already finds it.
        FbCanClose = true;
        Close();
    };
    btnMax->OnClick = [this](ui::TComponent*) { SetWindowState(ui::TWindowState::wsMaximized); };
    btnResize->OnClick = [this](ui::TComponent*) { SetWindowState(ui::TWindowState::wsNormal); };
    btnMin->OnClick = [this](ui::TComponent*) { MinWindow(); };

    tmrAutoClose = new ui::TTimer(this);
    tmrAutoClose->SetEnabled(false);
    tmrAutoClose->SetInterval(3000);
    tmrAutoClose->OnTimer = [this](ui::TComponent*) { tmrAutoCloseTimer(); };
}

void TMainForm::FormCreate() {
    TPortico& portico = GetPortico();
    WriteLogLine("创建窗口：" + ObjectAddressText(this));
    lstProcList.reset();
    FbIsCreatedCef = false;
    FUseIE = false;
    // The list of live windows and the browser map are locked through this mutex, so it must exist
    // before OnSubFormLive or IsLiveForm is called on this form.
    csObj = std::make_unique<std::recursive_mutex>();
    FbHandResizeing = false;
    iTestCloseCnt = portico.ControlParams.Browser.AutoTestCnt;
    FCurrentThreadID = platform::GetCurrentThreadId();
    lstForms.reset();
    FPreBringFrontTime = platform::GetClock().TickMs();
    SetCaption(portico.ControlParams.sGlobalTitle);
    ui::Application().SetTitle(portico.ControlParams.sGlobalTitle);
    // The hub records its handle here; a browser window does so once its own handle exists.
    if (portico.ControlParams.gUserCorvaneClassRoom && !IsSubBrowser()) WriteWindowHandleFile("TMainForm", Handle());
}

bool TMainForm::IsApplicationMainForm() const { return ui::Application().MainForm() == this; }

// The first half can change during a window's life: FormShow may set FbSelfIsPopoutForm after
// asking the caller window. RMSingleProcInc counts as embedded whatever that flag says.
bool TMainForm::IsEmbeddedMode() const {
    return (GetPortico().ControlParams.bInSubProc && !FbSelfIsPopoutForm) || FRunMode == TWebRunMode::RMSingleProcInc;
}

// Brings the form to a fresh state for one form set, adds the browser view, places the window and
// shows it. It can run again on the same form: FbIsCreatedCef is not reset here, so a view made
// earlier is kept and no second one appears.
void TMainForm::InitForm(const TOpenNewFormSet& S, TProcWebBrowserEventEx E) {
    const TControlParams& cp = GetPortico().ControlParams;
    FbIsNoBorder = true;
    FbIsShowdownActive = false;
    FbCanPreLoad = false;
    FOpenFormSet = S;
    FTitleCanChg = true;
    iTagIdx = 0;
    // Until FormShow sets this again, SetUrl only stores the address.
    FFormShowed = false;
    FFormName.clear();
    FCurShowedUrl.clear();
    iSubFormCnt = 0;
    pnlHead->Show();
    SetWindowState(ui::TWindowState::wsNormal);
    IModalAppContext = nullptr;
    FRunMode = S.RunMode;
    FIcoIdx = 0;
    FOnWebEventEx = E;
    // FormShow makes a shadow only when there is none, so dropping the old one lets the new run
    // mode decide afresh.
    FormShadow.reset();
    FuserContext = nullptr;
    FbCanClose = true;
    FSubFormParams = nullptr;
    FOnSubWebEventEx = {};
    FbIsMainForm = false;
    FUseIE = S.bUseIE != 0;
    FbSelfIsPopoutForm = false;
    sCallerExePath.clear();

    if (cp.FormParam.bHideBoard) {
        pnl_Container->BevelKind = ui::TBevelKind::bkNone;
        pnl_Container->BorderWidth = 0;
    }
    FbFixed = S.bFixed != 0;
    if (S.bHideHeadBar) pnlHead->Hide();

    if (!FbIsCreatedCef) {
        FbIsCreatedCef = true;
        auto* view = new TMyBrowser(this, S.bHideToolBar != 0);
        ++iTagIdx;
        view->OnWebEventEx = FOnWebEventEx;
        view->Name = "NewWeb_" + std::to_string(iTagIdx);
        view->SetUseIE(S.bUseIE != 0);
        view->SetParent(pnl_Container);
        view->SetAlign(ui::TAlign::alClient);
    }
    ApplyBrowserStyle("");
    SetCaption(cp.sGlobalTitle);

    const ui::TRect wa = ui::Screen().WorkAreaRect();
    if (FRunMode != TWebRunMode::RMAsPopBubble) {
        // Centred here; the form's own centring at first show would undo the parking below.
        SetPosition(ui::TPosition::poDesigned);
        // In a work area of 1920 x 1040 at the origin, a form of 626 x 400 goes to 647, 320.
        SetBounds(wa.Left + (wa.Width() - Width()) / 2, wa.Top + (wa.Height() - Height()) / 2, Width(), Height());
    }
    // An empty rectangle tells RestoreBoundRect that the window is not parked.
    FSaveRect = {};
    if (S.bNeedShow) {
        // A width or height of zero or less in the form set keeps the present one. The bubble is
        // placed after this, when its final size is known.
        SetBounds(Left(), Top(), S.iWidth > 0 ? S.iWidth : Width(), S.iHeight > 0 ? S.iHeight : Height());
        if (FRunMode == TWebRunMode::RMAsPopBubble) PlaceBubbleAtCorner(*this);
    } else {
        if (FRunMode == TWebRunMode::RMAsPopBubble) PlaceBubbleAtCorner(*this);
        // The bounds must be saved before the next line shrinks the form to nothing. A form 626
        // wide is then parked at left -726 with size 0 x 0, while its view keeps the full size.
        SaveBoundRect(Left(), Top(), Width(), Height());
        SetBounds(-Width() - 100, Top(), 0, 0);
    }
    // A parked window is shown as well, so that FormShow can create its browser and start loading
    // out of sight.
    Show();
}

void TMainForm::SetUrl(const std::string& value) {
    FUrl = value;
    // Before the first show the address is only stored. Clearing FCurShowedUrl makes sure that
    // NavigateTo, called from FormShow, does not take it for a page already loaded.
    if (FFormShowed) NavigateTo(value);
    else FCurShowedUrl.clear();
}

void TMainForm::NavigateTo(const std::string& u) {
    // Asking for the current address again does not reload it. An empty address is recorded but
    // not passed on, so the previous page can be requested again afterwards.
    if (u == FCurShowedUrl) return;
    FCurShowedUrl = u;
    WriteLogLine("FUrl=" + UrlForLog(u));
    if (u.empty()) return;
    TMyBrowser* view = getCurrentCef();
    if (!view) {
        WriteLogLine(" ERROR cefWeb = nil");
        return;
    }
    // The view gets the preload flag before the address, so that it is in place when loading
    // starts.
    view->SetbCanPreLoad(FbCanPreLoad);
    view->Seturl(u);
}

void TMainForm::SetTitle(const std::string& title) {
    if (FTitleCanChg) lblTitle->SetCaption(title);
}

// Answers the first browser view in the container and makes one if only the head bar, or nothing,
// is inside. FbIsCreatedCef limits this to one creation, shared with InitForm, so a view that was
// removed is not replaced. The answer can be nullptr, and callers have to check it.
TMyBrowser* TMainForm::getCurrentCef() {
    const auto& children = pnl_Container->Controls();
    for (ui::TControl* c : children)
        if (auto* view = dynamic_cast<TMyBrowser*>(c)) return view;
    // Only the head bar (or nothing) inside: a container without a view gets one.
    bool onlyHead = true;
    for (ui::TControl* c : children) onlyHead = onlyHead && c == pnlHead;
    if (!onlyHead) return nullptr;
    if (FbIsCreatedCef) return nullptr;
    FbIsCreatedCef = true;
    auto* view = new TMyBrowser(this, FOpenFormSet.bHideToolBar != 0);
    ++iTagIdx;
    view->OnWebEventEx = FOnWebEventEx;
    view->Name = "NewWeb_" + std::to_string(iTagIdx);
    view->SetUseIE(FOpenFormSet.bUseIE != 0);
    view->SetParent(pnl_Container);
    view->SetAlign(ui::TAlign::alClient);
    return view;
}

void TMainForm::SaveBoundRect(int aLeft, int aTop, int aWith, int aHeight) {
    FSaveRect = ui::TRect::Bounds(aLeft, aTop, aWith, aHeight);
    if (TMyBrowser* view = getCurrentCef()) {
        // Undocked and given the full size, the view does not shrink with the form when that is
        // parked at 0 x 0.
        view->SetAlign(ui::TAlign::alNone);
        view->SetBounds(0, 0, aWith, aHeight);
    }
}

// Undoes the parking: the form gets its size back first, then the view is docked to it again. The
// saved rectangle stays, so another call moves the form to the same place.
void TMainForm::RestoreBoundRect() {
    if (FSaveRect.Width() <= 0 || FSaveRect.Height() <= 0) return;
    SetBounds(FSaveRect.Left, FSaveRect.Top, FSaveRect.Width(), FSaveRect.Height());
    if (TMyBrowser* view = getCurrentCef()) view->SetAlign(ui::TAlign::alClient);
}

void TMainForm::ApplyBrowserStyle(const std::string& code) {
    TControlParams& cp = GetPortico().ControlParams;
    // The given code wins, then the stored one, then "A01". The choice is stored for the whole
    // process: after a call with "B02", a later call with "" also gives "B02".
    std::string frameCode = !code.empty() ? code : !cp.gsFrameCode.empty() ? cp.gsFrameCode : "A01";
    cp.gsFrameCode = frameCode;
    pnl_Container->SetColor(ui::clWhite);
}

void TMainForm::DoShow() {
    ui::TForm::DoShow();
    FormShow();
}

void TMainForm::FormShow() {
    // Set first, so that a SetUrl from here on navigates at once.
    FFormShowed = true;
    if (FOpenFormSet.CallerHd != 0) {
        LRESULT answer = 0;
        // The caller window has two seconds to answer, so one that hangs cannot hold up the
        // display for longer. Only the answer 1 makes this a pop-out, and it must be known before
        // IsEmbeddedMode is asked below.
        if (platform::SendMessageTimeout(FOpenFormSet.CallerHd, WM_QUERY_POPOUT, Handle(), Handle(), 0, 2000, &answer) &&
            answer == 1)
            FbSelfIsPopoutForm = true;
    }
    LayoutCaptionButtons();
    // The posted message is handled only after this method has returned to the message loop.
    platform::PostMessage(Handle(), WM_LAYOUT_CAPTION_BUTTONS, 1, 1);
    if (!IsEmbeddedMode() && FRunMode != TWebRunMode::RMAsPopBubble && !FormShadow && WindowDecorations().MakeShadow)
        FormShadow = WindowDecorations().MakeShadow(*this);
    if (FormShadow) {
        FormShadow->SetActive(true);
        FbIsShowdownActive = true;
    }
    if (TMyBrowser* view = getCurrentCef()) {
        WriteLogLine(" TMainForm.FormShow createCefBrowser");
        // The engine browser is requested before NavigateTo hands the view its address.
        view->createCefBrowser();
    } else {
        WriteLogLine("ERR TMainForm.FormShow not Create");
    }
    // ParamsUrl takes precedence over FUrl. When the window is shown again with the same address,
    // NavigateTo skips it and the page stays.
    NavigateTo(!ParamsUrl.empty() ? ParamsUrl : FUrl);
    FormResize();
}

void TMainForm::KeyDown(ui::WORD& key, ui::TShiftState shift) {
    ui::TForm::KeyDown(key, shift);
    // The modifiers must match exactly: Ctrl+Shift+F10 with Alt held as well is ignored.
    if (key != ui::VK_F10 || shift != (ui::ssCtrl | ui::ssShift)) return;
    if (TMyBrowser* view = getCurrentCef()) {
        // Zero marks the key as used; without a view it keeps its value.
        key = 0;
        view->ShowDebugForm();
    }
}
