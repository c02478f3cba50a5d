#pragma once
// The host's side of the framework library: one process-wide client whose methods bind the
// library's exports by name at their first call, the context registry's client, and the caller
// of page functions.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Deskshell/ConstValues.h"
#include "Deskshell/FrameworkExports.h"
#include "Deskshell/FrameworkLibrary.h"
#include "platform/WinTypes.h"
#include "shared/CallContextInf.h"
#include "shared/ConstArray.h"
#include "shared/WebBrowserEvent.h"

class THostcore;

// The framework's registry of named context objects.
class TAppContext {
public:
    explicit TAppContext(TFrameworkLibrary& library) : FLibrary(library) {}
    // Registers the host's object under the name; the object stays the host's.
    bool RegContext(const std::string& sContextName, void* pContent);

private:
    TFrameworkLibrary& FLibrary;
    std::atomic<void*> FRegContext{nullptr};
};

// Answers page calls by call number and calls the functions pages registered.
class TJsCaller {
public:
    explicit TJsCaller(THostcore& client);
    // Sends the reply to the view WebID (waiting for it, also from a worker thread); true when
    // the view answered that it handled it. Both steps are logged.
    bool CallJsFunction(platform::HWND WebID, std::int32_t iCallerNo, const std::string& sRetParamData);
    // True when a view has registered the function and the call was handed to it.
    bool CallRegisterFun(const std::string& sFunName, const TConstArray& arrParams);

private:
    THostcore& FClient;
    std::atomic<void*> FCallRegisterFun{nullptr};
};

class THostcore {
public:
    // hostFolder: where the search for the library starts (the program's folder).
    explicit THostcore(std::string hostFolder);
    THostcore(const THostcore&) = delete;
    THostcore& operator=(const THostcore&) = delete;

    // True when the last command-line argument contains "prefetch:": an engine sub-process.
    bool isCefSubProc() const;

    // The application window handed to InitWebCore when bAutoInitAppcation is true (the start-up
    // sets it once the application window exists; 0 until then).
    void SetApplicationWindow(framework_exports::NativeUInt appWindow) { FAppWindow = appWindow; }

    bool InitWebCore(const std::string& sMainFestContent, bool bAppSetMainForm, bool bAutoInitAppcation);
    platform::HWND InitMainForm(bool bNeedShowMain, void* userContext, TProcWebBrowserEventEx aWebBrowserEvent,
                                const std::string& sParams);
    void AppRun();
    // The value, or the empty text when the configuration is unknown (whatever the default).
    std::string GetControlParams(const std::string& pCfgType, const std::string& pSession, const std::string& pKey,
                                 const std::string& pDef);
    // A new context of which the caller holds the only reference; throws when the framework gives none.
    TIntfPtr<IAppContext> GetAppContext();
    std::int32_t FormShowModal(void* userContext, bool bUseIE, const std::string& sUrl,
                               TProcWebBrowserEventEx aWebBrowserEvent, IAppContext* aAppContext);
    // Formats the line (FormatConsts) and hands it to the framework's log. `sMsg` is always the
    // host's own text: outside text goes in as a value.
    void WriteLog(const char* sMsg, const TConstArray& Args = {});
    template <class... A>
    void Log(const char* sMsg, const A&... values) {
        WriteLog(sMsg, Consts(values...));
    }
    bool UpdateApp(const std::string& pEntryNames, std::int32_t aInstallType);
    // Sends WM_SHOW_WEB_FORM (1, 1) and waits for it; the answer is not looked at.
    void ShowForm(platform::HWND aHd);
    // The packed-argument text of the values, as UTF-16.
    std::u16string PackFunParams(const TConstArray& Args);

    TAppContext& AppContext() { return FAppContext; }
    TJsCaller& JsCaller() { return FJsCaller; }
    TFrameworkLibrary& Library() { return FLibrary; }

private:
    template <class F>
    F Entry(std::atomic<void*>& slot, const char* name) {
        return reinterpret_cast<F>(FLibrary.Bind(slot, name));
    }

    TFrameworkLibrary FLibrary;
    framework_exports::NativeUInt FAppWindow = 0;
    std::atomic<void*> FInitWebCore{nullptr}, FInitMainForm{nullptr}, FAppRun{nullptr}, FGetControlParams{nullptr},
        FGetAppContext{nullptr}, FFormShowModal{nullptr}, FWriteLog{nullptr}, FUpdateApp{nullptr};
    TAppContext FAppContext;
    TJsCaller FJsCaller;
};

// The process-wide client, made on first use with the program's folder and never released.
THostcore& FrameworkClient();

// A log line that never fails its caller (worker loops, error paths): a framework that cannot
// be bound only loses the line.
template <class... A>
void QuietLog(const char* sMsg, const A&... values) noexcept {
    try {
        FrameworkClient().Log(sMsg, values...);
    } catch (...) {
    }
}

// Tests: the next FrameworkClient() is a new client searching from `hostFolder` (the earlier one
// stays alive for whoever still holds it).
void ResetFrameworkClientForTests(const std::string& hostFolder);
