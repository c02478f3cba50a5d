#pragma once
// TMainForm: the framework's window class. One hidden instance per process is the hub
// (HubWindow.h), which keeps the registry of live browser windows; the visible browser windows
// (TfrmSubBrowser) derive from it. Both answer the window messages of FormMessages.h.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Form.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Timer.h"
#include "shared/CallContextInf.h"
#include "shared/Interface.h"
#include "shared/OrderList.h"
#include "shared/SharedRecords.h"
#include "shared/WebBrowserEvent.h"

class TMyBrowser;
class TFormShadowSeam;
class TTrayIconSeam;

class TMainForm : public ui::TForm {
public:
    TMainForm(ui::TComponent* AOwner);
    TMainForm(ui::TComponent* AOwner, const TOpenNewFormSet& theFormSet, TProcWebBrowserEventEx aWebEventEx);
    ~TMainForm() override;
    std::string ClassName() const override { return "TMainForm"; }

    // --- Hub registry (used on MainForm only).
    std::unique_ptr<TOrderList> lstForms;
    std::int32_t iSubFormCnt = 0;
    std::unique_ptr<std::recursive_mutex> csObj;
    std::unique_ptr<std::vector<TProcInfo>> lstProcList;
    void OnSubFormLive(bool isCreate, TMainForm* CurAddr);
    // Whether `form` is a live registered window.
    bool IsLiveForm(TMainForm* form);

    // --- Initialisation and properties.
    void InitForm(const TOpenNewFormSet& theFormSet, TProcWebBrowserEventEx aWebEventEx);
    TOpenNewFormSet& OpenFormSet() { return FOpenFormSet; }
    void SetOpenFormSet(const TOpenNewFormSet& s) { FOpenFormSet = s; }
    const std::string& Url() const { return FUrl; }
    void SetUrl(const std::string& value);
    void NavigateTo(const std::string& u);
    std::string ParamsUrl;
    void SetTitle(const std::string& title);
    TWebRunMode RunMode() const { return FRunMode; }
    void SetRunMode(TWebRunMode m) { FRunMode = m; }
    ui::HWND CreatedHandle() const { return FCreatedHandle; }
    bool IsEmbeddedMode() const;
    TMyBrowser* getCurrentCef();
    void SaveBoundRect(int aLeft, int aTop, int aWith, int aHeight);
    void RestoreBoundRect();
    ui::TRect SavedRect() const { return FSaveRect; }
    void ApplyBrowserStyle(const std::string& code);
    virtual void SetMainFormToFront() {}
    virtual void MinWindow();
    void SetAutoCloseTime(int iDelay);
    void MoveWindow();
    void LayoutCaptionButtons();

    // Window opening (WindowOpening.cpp).
    bool showUrlInNewForm(const std::string& sUrl, const TOpenNewFormSet& theFormSet,
                          TProcWebBrowserEventEx OnWebEventEx, TMainForm*& retForm);
    bool showUrlInNewFormForIE(void*& ppDisp, const TOpenNewFormSet& theFormSet, TMainForm*& retForm);
    TMainForm* ForceOpenNewForm(ui::HWND aCallerHandle, bool bNeedShow, TProcWebBrowserEventEx OnWebEventEx, bool bUseIE,
                                bool bHidePageControl, bool bHideHeadBar, bool bHideStatusBar, bool bHideToolBar,
                                bool bHideBoard, const std::string& sUrl, std::int32_t bHideActionButton,
                                std::uint8_t bHideWebBoarder);
    bool findWebBrow(std::int32_t browserId);

    // Caller programs (CallerMessages.cpp).
    bool RegisterParentProc(TProcInfo& aProcInfo);
    bool ExecuteScript(ui::HWND WebID, const std::string& sScript);
    // True when the script compiled and ran; otherwise `message` holds the script host's messages.
    bool RunScript(const std::string& sScript, std::string& message);

    // --- Fields the rest of the framework reads and writes.
    TProcWebBrowserEventEx FOnWebEventEx{};
    TProcWebBrowserEventEx FOnSubWebEventEx{};
    TIntfPtr<IControlParamsInf> FSubFormParams;
    TIntfPtr<IAppContext> IModalAppContext;
    void* FuserContext = nullptr;
    bool FbSelfIsPopoutForm = false;
    std::uint64_t FCurrentThreadID = 0;
    bool FbCanClose = true;
    bool bDisableCaFree = false;
    bool FbCanPreLoad = false;
    bool FbIsMainForm = false;
    bool FbFixed = false;
    bool FTitleCanChg = true;
    std::string FFormName;
    std::string sCallerExePath;
    bool FUseIE = false;
    int iTestCloseCnt = 0;
    bool FbIsNoBorder = true;
    bool FbIsShowdownActive = false;
    bool FbHandResizeing = false;
    bool FFormShowed = false;
    std::int64_t FPreBringFrontTime = 0;
    ui::TPoint FPreMousePos;
    std::unique_ptr<TFormShadowSeam> FormShadow;

    // --- Layout.
    ui::TPanel* pnl_Container = nullptr;
    ui::TPanel* pnlHead = nullptr;
    ui::TSpeedButton* btnClose = nullptr;
    ui::TSpeedButton* btnResize = nullptr;
    ui::TSpeedButton* btnMin = nullptr;
    ui::TSpeedButton* btnMax = nullptr;
    ui::TLabel* lblTitle = nullptr;
    ui::TTimer* tmrAutoClose = nullptr;

    // Whether this window is a browser window (TfrmSubBrowser).
    virtual bool IsSubBrowser() const { return false; }
    bool IsApplicationMainForm() const;

    // The window's message handling (public so that tests can drive it).
    bool CloseQuery() override;
    void FormShow();
    void FormResize();
    void WMFitWorkArea(ui::WPARAM pass);
    int HitTest(ui::LPARAM lParam) const;

protected:
    void WndProc(ui::TMessage& message) override;
    bool CarriesPointer(ui::UINT msg, ui::WPARAM wParam, ui::LPARAM lParam) const override;
    void DoShow() override;
    void Resize() override;
    void DoClose(ui::TCloseAction& action) override;
    // Ctrl+Shift+F10 opens the view's developer tools, also while the page has the keyboard.
    void KeyDown(ui::WORD& key, ui::TShiftState shift) override;
    // The creation handler (the form's OnCreate).
    void FormCreate();
    virtual void tmrAutoCloseTimer();
    void WMStartWindowDrag();
    void WMShowWebForm(ui::TMessage& message);
    void WMOpenInNewForm(ui::TMessage& message);
    void WMPageLoaded();
    void WMAutoTest();
    void WMBrowserClosed(ui::WPARAM view);
    // The messages of caller programs; false when `message` is none of them.
    bool CallerMessage(ui::TMessage& message);
    static bool CallerMessageCarriesPointer(ui::UINT msg, ui::LPARAM lParam);
    void WMOpenNewBrowser(ui::TMessage& message);
    void WMCloseWebForm(ui::WPARAM mode, ui::LPARAM target);
    void WMNavigateUrl(ui::TMessage& message);

    TOpenNewFormSet FOpenFormSet{};
    TWebRunMode FRunMode = TWebRunMode::RMBrowser;
    std::string FUrl;
    std::string FCurShowedUrl;
    ui::HWND FCreatedHandle = 0;
    ui::TRect FSaveRect{};
    int FIcoIdx = 0;
    int iTagIdx = 0;
    bool FbIsCreatedCef = false;
    bool FCountedBubble = false;
    // The class name the destruction log shows (the derived class is gone by then).
    std::string FLogClassName = "TMainForm";

private:
    void BuildLayout();
    // Runs the pending messages from inside one of this window's own handlers; false when one of
    // them freed the window (a close right after a maximise or a drag), so the handler stops there.
    bool ProcessMessagesAndLive();

    // Expires with the window; what ran the pending messages holds a weak reference to it.
    std::shared_ptr<bool> FLifeToken = std::make_shared<bool>(true);
};
