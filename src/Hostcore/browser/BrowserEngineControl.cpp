// The view's engine control: the WebKit view through the engine seam, or the document engine;
// its creation, placement and release, and the client that brings the engine's events back.
#include "Hostcore/browser/BrowserHooks.h"
#include "Hostcore/browser/CefViewClient.h"
#include "Hostcore/browser/DocumentExternal.h"
#include "Hostcore/browser/DocumentRoute.h"
#include "Hostcore/browser/BrowserMessages.h"
#include "Hostcore/browser/EngineWidgetFit.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/forms/HubRegistry.h"
#include "Hostcore/forms/MainForm.h"
#include "Hostcore/portico/Portico.h"
#include "engine/EngineApi.h"
#include "engine/iecontrol/IeWebBrowser.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/ui/Presenter.h"
#include "shared/LogWriter.h"
#include "shared/UrlForLog.h"

using namespace engine;

TChromium::~TChromium() = default;

// Null until cefBrowserAfterCreated has stored the browser, and again after FreeCefBrowser, so
// callers test the result before use.
CefRefPtr<ICefBrowser> TMyBrowser::EngineBrowser() const {
    return cefBrowser_ ? cefBrowser_->browser : CefRefPtr<ICefBrowser>();
}

// Can be called again: a running engine or an existing IE control ends the call at the guard,
// while a failed Chromium creation leaves created false, so the next call builds a new TChromium.
void TMyBrowser::createCefBrowser() {
    FHideWebBoarder = GetPortico().ControlParams.FormParam.gHideWebBoard;
    if ((cefBrowser_ && cefBrowser_->created) || ieWebBrowser_) return;
    WriteLogLine(std::string("createCefBrowser UseIE=") + (UseIE() ? "-1" : "0"));
    if (UseIE()) CreateIeControl();
    else CreateChromium();
    Resize();
}

void TMyBrowser::CreateIeControl() {
    ieWebBrowser_ = new iecontrol::TIeWebBrowser(this);
    FpreLoadTime = platform::GetClock().TickMs();
    ieWebBrowser_->SetParent(pnlArea);
    // The window's own setting replaces the value createCefBrowser took from the form parameters;
    // above 5 it counts as no border to hide.
    FHideWebBoarder = OpenFormSet().bHideWebBoarder;
    if (FHideWebBoarder > 5) FHideWebBoarder = 0;
    PlaceIeControl();
    // A control without a document reports an empty URL.
    ieWebBrowser_->OnDocumentComplete = [this](iecontrol::TIeWebBrowser*, const std::string&) {
        iecontrol::TIeDocument* doc = ieWebBrowser_ ? ieWebBrowser_->Document() : nullptr;
        wbBrowserDocumentComplete(doc ? doc->URL() : std::string());
    };
    ieWebBrowser_->SetSilent(true);
    // The control and the view share this object and the route below, both built on the view;
    // FreeCefBrowser calls Forget on each before it drops its share.
    documentExternal_ = std::make_shared<TDocumentExternal>(*this);
    ieWebBrowser_->SetExternal(documentExternal_);
    documentRoute_ = std::make_shared<TDocumentRoute>(*this);
    ieWebBrowser_->SetRequestRoute(MakeDocumentRoute(documentRoute_));
    if (!Furl.empty()) ieWebBrowser_->Navigate(Furl);
    ieWebBrowser_->SetSilent(true);
}

void TMyBrowser::PlaceIeControl() {
    if (!ieWebBrowser_) return;
    const int b = FHideWebBoarder;
    if (b > 0) {
        ieWebBrowser_->SetAlign(ui::TAlign::alNone);
        // Pushes the control's edge outside the panel on each side: with b = 2 and a panel of 800
        // x 600 it sits at -2,-2 and measures 804 x 604.
        ieWebBrowser_->SetBounds(-b, -b, pnlArea->Width() + 2 * b, pnlArea->Height() + 2 * b);
    } else {
        ieWebBrowser_->SetAlign(ui::TAlign::alClient);
    }
}

void TMyBrowser::CreateChromium() {
    FpreLoadTime = platform::GetClock().TickMs();
    // Stored before browser_create runs, because cefBrowserAfterCreated ignores a browser that
    // arrives while cefBrowser_ is null.
    cefBrowser_ = std::make_unique<TChromium>();
    cefBrowser_->client = CefRefPtr<TCefViewClient>(new TCefViewClient(this));
    WriteLogLine("cefBrowser Create url=" + UrlForLog(Furl));
    ClearResources();
    const TCefEngineApi* api = CurrentEngineApi();
    ui::TPresenter* presenter = ui::GetPresenter();
    void* container = presenter ? presenter->ContainerWidget(*pnlArea) : nullptr;
    if (!api || !container) {
        WriteLogLine("cefBrowser Create failed: no engine");
        return;
    }
    TCefBrowserSettings settings;
    settings.webSecurityDisabled = true;
    settings.backgroundColor = 0xFFFFFFFFu;  // white under the page, as the view itself
    // Created empty: only the view's own WM_LOAD_URL loads a page.
    cefBrowser_->created = api->browser_create(container, cefBrowser_->client.get(), "", &settings);
}

void TMyBrowser::cefBrowserAfterCreated(CefRefPtr<ICefBrowser> browser) {
    if (!cefBrowser_) return;
    cefBrowser_->browser = browser;
    if (TMainForm* root = GetRootForm()) RecordBrowserWindow(browser->GetIdentifier(), root);
    // Sizing before this point found no browser and returned, so the widget is fitted now.
    FitEngineWidget();
    // This is what first brings Furl into the empty browser: wParam 1 makes WMLoadUrl call
    // OpenUrl, which loads nothing while there is no browser.
    platform::PostMessage(Handle(), WM_LOAD_URL, 1, 0);
}

void TMyBrowser::FitEngineWidget() {
    auto b = EngineBrowser();
    if (!b || !b->GetHost()) return;
    FitEngineWidgetTo(b->GetHost()->GetWindowHandle(), pnlArea->Width(), pnlArea->Height());
}

// Releases whichever engine exists; a second call finds the pointers null and changes nothing.
void TMyBrowser::FreeCefBrowser() {
    try {
        if (ieWebBrowser_) {
            delete ieWebBrowser_;
            ieWebBrowser_ = nullptr;
        }
        if (documentExternal_) {
            documentExternal_->Forget();
            documentExternal_.reset();
        }
        if (documentRoute_) {
            documentRoute_->Forget();
            documentRoute_.reset();
        }
        if (!cefBrowser_) return;
        // Comes before CloseBrowser, so that the client has let go of the view when closing raises
        // its last events.
        cefBrowser_->client->Forget();
        if (auto b = cefBrowser_->browser) {
            RecordBrowserWindow(b->GetIdentifier(), nullptr);
            if (auto host = b->GetHost()) {
                SetEngineWidgetVisible(host->GetWindowHandle(), false);
                // True forces the close, so the page's unload handlers cannot hold it up.
                host->CloseBrowser(true);
            }
        }
        cefBrowser_.reset();
        WriteLogLine("释放CEF END");
    } catch (const std::exception& e) {
        WriteLogLine(std::string("释放CEF出错：") + e.what());
    }
}
