// Start-up and windows: InitWebCore, InitApplication, InitMainForm, the message loop and the
// window exports. The hub and browser windows are not in the tree yet: until they are, the
// window exports answer as when no window is created, and no main form exists for the loop.
#include "Hostcore/contexts/AppContext.h"
#include "Hostcore/exports/HostcoreExports.h"
#include "Hostcore/portico/Portico.h"
#include "platform/CodePage.h"
#include "platform/Process.h"
#include "platform/ui/Application.h"
#include "shared/LogWriter.h"
#include "shared/ProcessUtils.h"
#include "shared/UrlForLog.h"

extern "C" TBool InitWebCore(NativeUInt appHD, TBool bIsMainForm, NativeUInt AMainInstance,
                             const char* sMainFestContent) {
    try {
        TPortico& portico = GetPortico();
        // Settings are gathered once per process: a second call must not change them under
        // the readers of the first.
        if (!portico.SettingsGathered())
            portico.ControlParams.sMainFestContent = platform::Utf8ToUtf16(ExportText(sMainFestContent));
        if (!portico.initsystem()) return 0;
        if (appHD != 0) InitApplication(appHD, AMainInstance);
        ui::Application().ShowMainForm = false;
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

extern "C" NativeUInt InitMainForm(TBool bNeedShowMain, void* userContext, TProcWebBrowserEventEx aWebBrowserEvent,
                                   const char* sParams) {
    try {
        TPortico& portico = GetPortico();
        if (!portico.FbWebCoreStarted) return 0;
        portico.LoadOfflineBuffer();
        WriteLogLine("当前进程" + std::to_string(platform::CurrentPid()) + " " +
                     UrlForLog(portico.ControlParams.surl));
        return 0;
    } catch (...) {
        return 0;
    }
}

extern "C" void AppRun() {
    try {
        ui::TApplication& app = ui::Application();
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

extern "C" NativeUInt GetMainHandle() { return 0; }

extern "C" NativeUInt GetWebCoreForm(NativeUInt hParentHD, void* userContext, TBool bUseIE, const char* sUrl,
                                     TProcWebBrowserEventEx aWebBrowserEvent, IControlParamsInf* iControlParams) {
    try {
        WriteLogLine("CreateWebCorForm异常");
    } catch (...) {
    }
    return 0;
}

extern "C" std::int32_t FormShowModal(void* userContext, TBool bUseIE, const char* sUrl,
                                      TProcWebBrowserEventEx aWebBrowserEvent, IAppContext* aAppContext) {
    try {
        WriteLogLine("FormShowModal CreateWebCorForm异常");
    } catch (...) {
    }
    return -1;
}

extern "C" IAppContext* GetAppContext() {
    try {
        return TIntfPtr<IAppContext>(new TAppcontext()).Detach();
    } catch (...) {
        return nullptr;
    }
}
