#pragma once
// TMyBrowser: the frame that fills a browser window's container and hosts one engine control,
// the WebKit view behind the engine seam or the document engine (the IE stand-in). It navigates,
// runs the page's scripts and JavaScript in the page, and hands page calls, pseudo-URLs and
// engine requests to the hooks of BrowserHooks.h.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Hostcore/browser/PageScriptRecord.h"
#include "engine/CefClient.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Timer.h"
#include "shared/OrderList.h"
#include "shared/SharedRecords.h"
#include "shared/WebBrowserEvent.h"

namespace iecontrol {
class TIeWebBrowser;
}
class TDocumentExternal;
class TDocumentRoute;
class TMainForm;
class TPSScriptMgnt;
class TfrmWEBDebug;
struct TPageCallState;
namespace engine {
class TCefViewClient;
}

// The WebKit side of a view: its client and, once the engine made it, its browser.
struct TChromium {
    engine::CefRefPtr<engine::TCefViewClient> client;
    ~TChromium();
    engine::CefRefPtr<engine::ICefBrowser> browser;
    bool created = false;  // the engine accepted the request
    bool hidden = false;
};

class TMyBrowser : public ui::TPanel {
public:
    TMyBrowser(ui::TComponent* AOwner, bool bHideToolBar);
    ~TMyBrowser() override;

    // --- Properties.
    bool UseIE() const;
    void SetUseIE(bool value);
    const std::string& url() const { return Furl; }
    void Seturl(const std::string& value);
    bool bCanPreLoad() const { return FbCanPreLoad; }
    void SetbCanPreLoad(bool value) { FbCanPreLoad = value; }
    TOpenNewFormSet& OpenFormSet();
    TProcWebBrowserEventEx OnWebEventEx{};
    bool isDebugEnable() const;
    const std::string& Title() const { return FTitle; }
    const std::string& OfflineUrl() const { return FOfflineURl; }
    void SetOfflineUrl(const std::string& v) { FOfflineURl = v; }
    bool Offlined() const { return FOfflined; }
    void SetOfflined(bool v) { FOfflined = v; }
    std::uint32_t FTagHis = 0;
    bool bCanSendEvent = true;

    // --- Root window.
    TMainForm* GetRootForm();
    bool IsHostControlled();
    bool HasEventTarget();
    ui::HWND GetRootHandle();
    bool IsOwnMainFrame(engine::CefRefPtr<engine::ICefBrowser> browser, engine::CefRefPtr<engine::ICefFrame> frame);
    void CloseRootForm();

    // --- Engine control.
    void createCefBrowser();
    void FreeCefBrowser();
    TChromium* cefBrowser() const { return cefBrowser_.get(); }
    iecontrol::TIeWebBrowser* ieWebBrowser() const { return ieWebBrowser_; }
    // What the document engine's window.external answers; none on the WebKit view.
    TDocumentExternal* documentExternal() const { return documentExternal_.get(); }
    engine::CefRefPtr<engine::ICefBrowser> EngineBrowser() const;
    ui::TPanel* pnlArea = nullptr;

    // --- Navigation and script.
    void OpenUrl(const std::string& url);
    void Reload();
    void ClearResources();
    void ExcuteScript(const std::string& sScript);
    // Developer tools in the view's own TfrmWEBDebug (made once, kept), or "无法打开调试".
    void ShowDebugForm();
    TfrmWEBDebug* DebugForm() const { return FDebugForm.get(); }
    void UnRegFun();
    void SendWindowCloseEvent();

    // --- Page scripts.
    void AddResData(PPageScriptRecord record);
    std::size_t ResDataCount() const;
    std::string GetIncludeScript(bool bWithMain);
    void BeginInitPsScript(TPSScriptMgnt& host, bool bWithMain);
    TPSScriptMgnt& ScriptHost() { return *FPSScriptMgnt; }
    TStrOrderList FlstRegFuns;
    // The page-call dispatcher's state of this view (made on first use).
    std::shared_ptr<TPageCallState> PageCalls;

    // --- Load end (engine events; public for the engine client and tests).
    void cefBrowserLoadEnd(engine::CefRefPtr<engine::ICefBrowser> browser, engine::CefRefPtr<engine::ICefFrame> frame,
                           int httpStatusCode);
    void cefBrowserAfterCreated(engine::CefRefPtr<engine::ICefBrowser> browser);
    void cefBrowserTitleChange(engine::CefRefPtr<engine::ICefBrowser> browser, const std::string& title);
    void wbBrowserDocumentComplete(const std::string& url);
    // Pre-load: whether a resource request may come from the offline cache without the network
    // (moves the quiet period on).
    bool PreLoadAllowed();
    void Timer3Timer();
    void tmrChkWebIsCloseTimer();

    // Timers (exposed so that tests can tick them).
    ui::TTimer* Timer3 = nullptr;
    ui::TTimer* tmrTest = nullptr;
    ui::TTimer* tmrChkWebIsClose = nullptr;

    // The last URL given to any view (the automatic test opens it).
    static std::string LastUrl();

    // --- Engine requests: pop-ups (BrowserPopups.cpp), downloads (BrowserDownloads.cpp), the
    // context menu (BrowserContextMenu.cpp). True from a pop-up cancels the engine's own window.
    bool cefBrowserBeforePopup(engine::CefRefPtr<engine::ICefBrowser> browser, engine::CefRefPtr<engine::ICefFrame> frame,
                               const std::string& targetUrl, const std::string& targetFrameName);
    // Opens `url` as the root window's open state says, with `params` as the new window's
    // control parameters (none: the form set alone); false without a root window or when
    // nothing opened.
    bool OpenInNewForm(const std::string& url, TOpenNewFormSet formSet, IControlParamsInf* params);
    void WMSaveTextUrl();
    void cefBrowserBeforeDownload(engine::CefRefPtr<engine::ICefBrowser> browser,
                                  engine::CefRefPtr<engine::ICefDownloadItem> item, const std::string& suggestedName,
                                  engine::CefRefPtr<engine::ICefBeforeDownloadCallback> callback);
    void cefBrowserDownloadUpdated(engine::CefRefPtr<engine::ICefBrowser> browser,
                                   engine::CefRefPtr<engine::ICefDownloadItem> item);
    void cefBrowserBeforeContextMenu(engine::CefRefPtr<engine::ICefBrowser> browser, engine::CefRefPtr<engine::ICefFrame> frame,
                                     engine::CefRefPtr<engine::ICefContextMenuParams> params,
                                     engine::CefRefPtr<engine::ICefMenuModel> model);
    bool cefBrowserContextMenuCommand(engine::CefRefPtr<engine::ICefBrowser> browser, engine::CefRefPtr<engine::ICefFrame> frame,
                                      engine::CefRefPtr<engine::ICefContextMenuParams> params, int commandId);
    // URL of the last text file a page asked to download (WM_SAVE_TEXT_URL saves it).
    std::string FcurTxtUrl;
    // The download progress bar along the bottom, hidden while nothing downloads.
    ui::TPanel* pnlProgress = nullptr;
    ui::TGauge* gauProgress = nullptr;

protected:
    void WndProc(ui::TMessage& message) override;
    bool CarriesPointer(ui::UINT msg, ui::WPARAM wParam, ui::LPARAM lParam) const override;
    void Resize() override;

private:
    void WMLoadUrl(ui::WPARAM wParam);
    void WMNotifyLoadEnd();
    void PlaceIeControl();
    void FitEngineWidget();
    void CreateIeControl();
    void CreateChromium();
    void tmrTestTimer();
    void StartAutoTest();

    std::string Furl;
    std::int64_t FpreLoadTime = 0;
    std::string FOfflineURl;
    bool FOfflined = false;
    bool FUseIE = false;
    TOpenNewFormSet FFormSet{};
    TMainForm* FTheRootForm = nullptr;
    bool FRootSearched = false;
    std::unique_ptr<TPSScriptMgnt> FPSScriptMgnt;
    std::string FTitle;
    mutable std::mutex FResLock;
    std::vector<PPageScriptRecord> FlstResDatas;
    // Pre-load state: also read (and the stamp moved) by resource requests on the IO thread.
    std::atomic<bool> FbCanPreLoad{false};
    std::atomic<bool> FbNeedNotifyLoadEnd{false};
    std::atomic<std::int64_t> FiCanPreLoadSetTime{0};
    std::uint8_t FHideWebBoarder = 0;
    std::unique_ptr<TChromium> cefBrowser_;
    iecontrol::TIeWebBrowser* ieWebBrowser_ = nullptr;
    std::shared_ptr<TDocumentExternal> documentExternal_;
    std::shared_ptr<TDocumentRoute> documentRoute_;
    std::unique_ptr<TfrmWEBDebug> FDebugForm;
};
