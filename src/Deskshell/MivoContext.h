#pragma once
// The host's one context object: the parsed manifest, the action registry, the event callbacks
// of the framework's windows, and a hidden window through which outside programs hand over a
// login.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Deskshell/ActionRegistry.h"
#include "platform/WindowProc.h"
#include "shared/WebBrowserEvent.h"
#include "shared/json/Json.h"

// The host's events, as the framework's windows report them.
enum : std::int32_t {
    kEventNewWindow = 2,
    kEventDocumentComplete = 3,
    kEventWindowClose = 8,
    kEventAsyncCall = 9,
    kEventSyncCall = 10,
};

class TMivoContext final : public platform::WindowProc {
public:
    // Makes the hidden window (a child of appWindow) and reads "MainFest.cfg" from the program's
    // folder: a file that cannot be read throws ECorvane; one that is not JSON leaves the manifest
    // empty. Actions go to `registry`.
    explicit TMivoContext(platform::HWND appWindow = 0, TActionRegistry& registry = ActionRegistry());
    ~TMivoContext() override;
    TMivoContext(const TMivoContext&) = delete;
    TMivoContext& operator=(const TMivoContext&) = delete;

    platform::HWND Handle() const { return FHandle; }
    // The parsed manifest written again as JSON; empty when it did not parse.
    std::string MainFest() const;
    const std::vector<std::string>& MainFestLines() const { return FmainFestCfg; }

    platform::HWND MainFormHD = 0;
    std::string AppID;
    std::string popFormUrl;
    bool bIsRunInQVZ = false;
    bool FbIsInited = false;
    std::string FcurUrl;

    // The splash window while it is shown: what closes it (the start-up sets it, the first
    // document-complete runs and clears it).
    std::function<void()> CloseSplash;
    // Ends the splash (first document-complete or the splash time-out): closes it, shows the
    // main window and marks the start done. Nothing once the splash is gone.
    void EndSplash();

    void InitAllModules();
    TActionRegistry& Actions() { return FlstActions; }
    TCurrentCallerType CallActionFun(const std::string& sAction, std::unique_ptr<TCallerContext>& aContext);
    TCurrentCallerType CallActionFun(const std::string& sAction, const TConstArray& Args, std::string& reply);

    void OnMainFormEvent(void* Sender, void* userContext, std::int32_t iEventType, const char* sEventName,
                         IAppContext* aCallerParamInf);
    void OnLoginFormEvent(void* Sender, void* userContext, std::int32_t iEventType, const char* sEventName,
                          IAppContext* aCallerParamInf);
    // The two callbacks bound to this object, as the framework takes them.
    TProcWebBrowserEventEx MainFormEvent();
    TProcWebBrowserEventEx LoginFormEvent();

    // Answers of the login hand-over (WM_COPYDATA).
    enum : std::int32_t {
        kLoginAccepted = 100,
        kLoginNotJson = 202,
        kLoginNoToken = 203,
        kLoginNoLoginInfo = 204,
        kLoginNoAccountId = 205,
        kLoginRefused = 206,
    };

    platform::LRESULT WndProc(platform::HWND hwnd, platform::UINT msg, platform::WPARAM wParam,
                              platform::LPARAM lParam) override;
    bool CarriesPointer(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) const override;

private:
    // The action road of both callbacks; `logSync` writes the log line of a reply by return data.
    void RunActionEvent(const char* sEventName, IAppContext* aCallerParamInf, bool logSync);
    void OnNewWindow(IAppContext* aCallerParamInf);
    std::string AppKeyReply();
    platform::LRESULT WMCopyData(const platform::COPYDATASTRUCT* data);
    platform::LRESULT WMLoginHandover(const char* text);
    void WMOpenLogin();

    TActionRegistry& FlstActions;
    std::optional<cvjson::TJson> FMainFest;
    std::vector<std::string> FmainFestCfg;
    platform::HWND FHandle = 0;
};
