// Start-up and windows: InitWebCore, InitApplication, InitMainForm, the message loop and the
// window exports.
#include "Hostcore/contexts/AppContext.h"
#include "Hostcore/exports/HostcoreExports.h"
#include "Hostcore/forms/HubWindow.h"
#include "Hostcore/forms/SubBrowser.h"
#include "Hostcore/forms/WindowOpening.h"
#include "Hostcore/portico/Portico.h"
#include "platform/CodePage.h"
#include "platform/Process.h"
#include "platform/ui/Application.h"
#include "shared/LogWriter.h"
#include "shared/ProcessUtils.h"
#include "shared/UrlForLog.h"

// Starts in a fixed order: manifest text, initsystem, application handle, hub window, and last the
// flag that InitMainForm asks for. A repeated call keeps an existing hub window but goes through
// the other steps again.
extern "C" TBool InitWebCore(NativeUInt appHD, TBool bIsMainForm, NativeUInt AMainInstance,
                             const char* sMainFestContent) {
    try {
        TPortico& portico = GetPortico();
        // Settings are gathered once per process: a second call must not change them under
        // the readers of the first.
        if (!portico.SettingsGathered())
            portico.ControlParams.sMainFestContent = platform::Utf8ToUtf16(ExportText(sMainFestContent));
        if (!portico.initsystem()) return 0;
        // A zero handle skips this step, so the application's handle, title and icon stay as they
        // are.
        if (appHD != 0) InitApplication(appHD, AMainInstance);
        if (!HubWindow()) {
            ui::TApplication& app = ui::Application();
            TMainForm* hub = CreateHubWindow(bIsMainForm != 0);
            if (!hub) return 0;
            if (bIsMainForm) app.SetExStyle(ui::WS_EX_TOOLWINDOW);
            hub->SetBounds(hub->Left(), hub->Top(), 0, 0);
        }
        ui::Application().ShowMainForm = false;
        // Set only after the steps above: when the first start fails, InitMainForm goes on
        // answering 0.
        portico.FbWebCoreStarted = true;
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" NativeUInt InitApplication(NativeUInt appHandle, NativeUInt aMainInstance) {
    try {
        TPortico& portico = GetPortico();
        ui::TApplication& app = ui::Application();
        app.SetAppHandle(static_cast<HWND>(appHandle));
        // The first instance other than 0 is kept; a later call cannot replace it.
        if (portico.FMainInstance == 0) portico.FMainInstance = aMainInstance;
        // Programs here carry no icon resource: without a configured file the application keeps
        // the icon it has.
        if (!portico.ControlParams.ico.empty()) LoadAppIconFromFile(portico.ControlParams.ico);
        NativeUInt handle = app.AppHandle();
        app.SetTitle("");
        return handle;
    } catch (...) {
        return 0;
    }
}

// Opens the program's first page window and returns its handle, or 0 when InitWebCore has not
// succeeded or something fails here. Address, size and hidden parts come from the portico's
// ControlParams, while the callback and its user context come from the host.
extern "C" NativeUInt InitMainForm(TBool bNeedShowMain, void* userContext, TProcWebBrowserEventEx aWebBrowserEvent,
                                   const char*) {
    try {
        TPortico& portico = GetPortico();
        if (!portico.FbWebCoreStarted) return 0;
        const TControlParams& cp = portico.ControlParams;
        const TFormParams& fp = cp.FormParam;
        ui::TApplication& app = ui::Application();
        portico.LoadOfflineBuffer();
        TMainForm* hub = CreateHubWindow(false);
        if (!hub) return 0;
        hub->SetWindowState(ui::TWindowState::wsMinimized);
        // Must come before the window is made, because the copy of the hub's form set in the
        // second branch takes the open state along.
        hub->OpenFormSet().iOpenStat = cp.aOpenMode;
        WriteLogLine("当前进程" + std::to_string(platform::CurrentPid()) + " " + UrlForLog(cp.surl));

        TMainForm* w = nullptr;
        // As the application's main form the hub opens the window itself. Otherwise a
        // TfrmSubBrowser is created and given the same settings by hand, so a new setting has to
        // be added in both branches.
        if (app.MainForm() == hub) {
            w = hub->ForceOpenNewForm(0, false, aWebBrowserEvent, !cp.gIsUseCef, fp.bHidePageControl, fp.bHideHeadBar,
                                      fp.bHideStatusBar, fp.bHideToolBar, fp.bHideBoard, cp.surl,
                                      fp.bHideActionButton, 0);
            if (!w) return 0;
        } else {
            w = app.CreateForm<TfrmSubBrowser>();
            // A copy by value, so the changes below do not reach the hub's own set.
            TOpenNewFormSet s = hub->OpenFormSet();
            s.SetUrl(cp.surl);
            s.bHidePageControl = fp.bHidePageControl;
            s.bUseIE = !cp.gIsUseCef;
            s.bNeedShow = false;
            s.bHideHeadBar = fp.bHideHeadBar;
            s.bHideStatusBar = fp.bHideStatusBar;
            s.bHideToolBar = fp.bHideToolBar;
            s.bHideBoard = fp.bHideBoard;
            s.bHideActionButton = fp.bHideActionButton;
            s.iWidth = fp.iWidth;
            s.iHeight = fp.iHeight;
            w->InitForm(s, aWebBrowserEvent);
        }
        const ui::TRect wa = ui::Screen().WorkAreaRect();
        // Centres the window in the work area: with an area of 1920 by 1040 at 0,0 and a form of
        // 1200 by 800, left is 360 and top is 120. A form larger than the area gets a negative
        // offset.
        const int left = wa.Left + (wa.Width() - fp.iWidth) / 2, top = wa.Top + (wa.Height() - fp.iHeight) / 2;
        // Shown at once, the window leaves its parked state: the view fills it again.
        w->SaveBoundRect(left, top, fp.iWidth, fp.iHeight);
        if (bNeedShowMain) w->RestoreBoundRect();
        w->Constraints_MinWidth = fp.iMinWidth;
        w->Constraints_MinHeight = fp.iMinHeight;
        w->FbFixed = fp.bFixed;
        w->FbIsMainForm = true;
        // The configured number is cast without a range check, so it has to match a TPosition
        // value.
        w->SetPosition(static_cast<ui::TPosition>(fp.formPostion));
        // The user context is stored only together with a callback; without one the window keeps
        // its run mode and the context is dropped.
        if (aWebBrowserEvent.Assigned()) {
            w->SetRunMode(TWebRunMode::RMAsAppForm);
            w->FuserContext = userContext;
        }
        if (bNeedShowMain) {
            w->Show();
        } else {
            w->Hide();
            // Centred by the width the window has now, not by fp.iWidth; the top edge is left
            // alone.
            w->SetLeft(wa.Left + (wa.Width() - w->Width()) / 2);
        }
        w->FbCanPreLoad = cp.Browser.EnablePreBuffer;
        // The address comes last, when run mode, user context and preload flag are already in
        // place.
        w->SetUrl(cp.surl);
        WriteLogLine("当前进程" + std::to_string(platform::CurrentPid()) + "启动结束!");
        if (app.MainForm()) app.MainForm()->SetCaption(cp.sGlobalTitle);
        TraceProcessTime("Application.Run...");
        return w->Handle();
    } catch (const std::exception& e) {
        WriteLogLine(std::string("InitMainForm异常：") + e.what());
        return 0;
    } catch (...) {
        return 0;
    }
}

extern "C" void AppRun() {
    try {
        ui::TApplication& app = ui::Application();
        // Without a main form the call returns at once. Otherwise the log line below is written
        // only after the message loop has ended.
        if (!app.MainForm()) return;
        app.Run();
        WriteLogLine("Application进程" + std::to_string(platform::CurrentPid()) + "结束!");
    } catch (...) {
    }
}

extern "C" void AppTerminate() {
    try {
        ui::Application().Terminate();
    } catch (...) {
    }
}

extern "C" NativeUInt GetMainHandle() {
    try {
        // Goes through CreateHubWindow and not HubWindow, so merely asking for the handle can
        // bring the hub into being.
        TMainForm* hub = CreateHubWindow(false);
        return hub ? hub->Handle() : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" NativeUInt GetWebCoreForm(NativeUInt hParentHD, void* userContext, TBool bUseIE, const char* sUrl,
                                     TProcWebBrowserEventEx aWebBrowserEvent, IControlParamsInf* iControlParams) {
    try {
        TMainForm* w = OpenSubBrowser(static_cast<HWND>(hParentHD), userContext, bUseIE != 0, iControlParams,
                                      aWebBrowserEvent, ExportText(sUrl));
        if (w) return w->Handle();
        WriteLogLine("CreateWebCorForm异常");
    } catch (...) {
        // Logging may throw as well, and nothing may escape into the host, hence the inner try.
        // Both failure paths then reach the return of 0.
        try {
            WriteLogLine("CreateWebCorForm异常");
        } catch (...) {
        }
    }
    return 0;
}

extern "C" std::int32_t FormShowModal(void* userContext, TBool bUseIE, const char* sUrl,
                                      TProcWebBrowserEventEx aWebBrowserEvent, IAppContext* aAppContext) {
    try {
        TIntfPtr<IControlParamsInf> params;
        // A null context is allowed: params stays empty and the window is opened without control
        // parameters.
        if (aAppContext) params = TIntfPtr<IControlParamsInf>::Adopt(aAppContext->ControlParams());
        TMainForm* w = OpenSubBrowser(0, userContext, bUseIE != 0, params.get(), aWebBrowserEvent, ExportText(sUrl));
        if (!w) {
            WriteLogLine("FormShowModal CreateWebCorForm异常");
            // A missing window and an exception both answer -1; otherwise the caller gets the
            // result of ShowModal.
            return -1;
        }
        w->IModalAppContext = TIntfPtr<IAppContext>(aAppContext);
        // Set before ShowModal because this function deletes the window itself afterwards; a
        // window that also freed itself on closing would be deleted twice.
        w->bDisableCaFree = true;
        w->RestoreBoundRect();
        const std::int32_t result = w->ShowModal();
        delete w;
        return result;
    } catch (...) {
        return -1;
    }
}

extern "C" IAppContext* GetAppContext() {
    try {
        TIntfPtr<IAppContext> context(new TAppcontext());
        TIntfPtr<IControlParamsInf> params = TIntfPtr<IControlParamsInf>::Adopt(context->ControlParams());
        // The defaults are filled in before the host sees the context, so its own values can
        // overwrite them.
        FillDefaultControlParams(params.get());
        // Detach passes the reference to the host, which has to release it. If a step above
        // throws, the smart pointer still holds the context and drops it.
        return context.Detach();
    } catch (...) {
        return nullptr;
    }
}
