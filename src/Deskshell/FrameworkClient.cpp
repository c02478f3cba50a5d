/*
 * Calls the web framework library through entries looked up by name and turns its integer flags
 * and raw pointers into C++ types. THostcore holds the library and fetches an exported function
 * just before calling it. TJsCaller works through its client, either sending a result to a web
 * window or calling a registered function with a filled parameter list. FrameworkClient creates
 * the shared client on first use, under a lock.
 */
#include "Deskshell/FrameworkClient.h"

#include <dlfcn.h>

#include <mutex>
#include <vector>

#include "Deskshell/ConstFormat.h"
#include "Deskshell/FillJsCallerInf.h"
#include "Deskshell/HostFolder.h"
#include "Deskshell/HostMessages.h"
#include "platform/CodePage.h"
#include "platform/CommandLine.h"
#include "platform/Error.h"
#include "platform/Messages.h"
#include "shared/ParamJson.h"
#include "shared/TextValues.h"

using namespace framework_exports;

bool TAppContext::RegContext(const std::string& sContextName, void* pContent) {
    auto fn = reinterpret_cast<TRegContext>(FLibrary.Bind(FRegContext, "RegContext"));
    return fn(sContextName.c_str(), pContent) != 0;
}

TJsCaller::TJsCaller(THostcore& client) : FClient(client) {}

bool TJsCaller::CallJsFunction(platform::HWND WebID, std::int32_t iCallerNo, const std::string& sRetParamData) {
    FClient.Log("CallJsFunction iCallerNo=%d", iCallerNo);
    // The text travels as a bare pointer inside the message, so it must stay alive until
    // SendMessage has returned the answer.
    platform::LRESULT answer = platform::SendMessage(WebID, WM_CALL_JS_FUNCTION, static_cast<platform::WPARAM>(iCallerNo),
                                                     reinterpret_cast<platform::LPARAM>(sRetParamData.c_str()));
    // Any answer other than kMessageDone counts as failure.
    bool done = answer == kMessageDone;
    FClient.Log("CallJsFunction iCallerNo=%d Result =%s", iCallerNo, BooleanToText(done));
    return done;
}

bool TJsCaller::CallRegisterFun(const std::string& sFunName, const TConstArray& arrParams) {
    auto fn = reinterpret_cast<TCallRegisterFun>(FClient.Library().Bind(FCallRegisterFun, "CallRegisterFun"));
    TIntfPtr<IAppContext> context = FClient.GetAppContext();
    // Declared after context, so it is destroyed before the context that supplied it.
    TIntfPtr<IJsCallerInf> params = TIntfPtr<IJsCallerInf>::Adopt(context->JsCaller());
    // Throws on an unsupported kind, in which case the registered function is not called.
    FillJsCallerInf(params.get(), arrParams);
    return fn(sFunName.c_str(), params.get()) != 0;
}

// FJsCaller is given this object before its construction has ended; that works because the
// TJsCaller constructor only stores the client and calls nothing on it.
THostcore::THostcore(std::string hostFolder)
    : FLibrary(std::move(hostFolder)), FAppContext(FLibrary), FJsCaller(*this) {}

bool THostcore::isCefSubProc() const {
    std::vector<std::string> args = platform::ProcessArguments();
    // Only the last argument is examined, with the mark allowed anywhere in it; an empty argument
    // list gives false.
    return !args.empty() && args.back().find("prefetch:") != std::string::npos;
}

bool THostcore::InitWebCore(const std::string& sMainFestContent, bool bAppSetMainForm, bool bAutoInitAppcation) {
    auto fn = Entry<TInitWebCore>(FInitWebCore, "InitWebCore");
    // The program's own module handle, as the framework keeps the main instance.
    static void* const mainModule = ::dlopen(nullptr, RTLD_NOW);
    // FAppWindow is passed only when bAutoInitAppcation is set, otherwise 0 goes in its place.
    return fn(bAutoInitAppcation ? FAppWindow : 0, bAppSetMainForm ? 1 : 0, reinterpret_cast<NativeUInt>(mainModule),
              sMainFestContent.c_str()) != 0;
}

platform::HWND THostcore::InitMainForm(bool bNeedShowMain, void* userContext, TProcWebBrowserEventEx aWebBrowserEvent,
                                       const std::string& sParams) {
    auto fn = Entry<TInitMainForm>(FInitMainForm, "InitMainForm");
    return static_cast<platform::HWND>(fn(bNeedShowMain ? 1 : 0, userContext, aWebBrowserEvent, sParams.c_str()));
}

void THostcore::AppRun() { Entry<TAppRun>(FAppRun, "AppRun")(); }

std::string THostcore::GetControlParams(const std::string& pCfgType, const std::string& pSession,
                                        const std::string& pKey, const std::string& pDef) {
    auto fn = Entry<TGetControlParams>(FGetControlParams, "GetControlParams");
    // One buffer per call, not filled first: the framework writes a terminated text into it.
    std::unique_ptr<char[]> buffer(new char[kControlParamsBufferSize]);
    // Makes the buffer a valid empty text, in case the framework reports success without writing
    // anything.
    buffer[0] = '\0';
    // A zero answer gives an empty text, not pDef: the default is only handed to the framework,
    // never applied here.
    if (!fn(pCfgType.c_str(), pSession.c_str(), pKey.c_str(), pDef.c_str(), buffer.get())) return {};
    return platform::ReadFixedText(buffer.get(), kControlParamsBufferSize);
}

TIntfPtr<IAppContext> THostcore::GetAppContext() {
    auto fn = Entry<TGetAppContext>(FGetAppContext, "GetAppContext");
    TIntfPtr<IAppContext> context = TIntfPtr<IAppContext>::Adopt(fn());
    // CallRegisterFun uses the context without a test, so a null one must end as an exception
    // here.
    if (!context) throw ECorvane("GetAppContext 失败");
    return context;
}

std::int32_t THostcore::FormShowModal(void* userContext, bool bUseIE, const std::string& sUrl,
                                      TProcWebBrowserEventEx aWebBrowserEvent, IAppContext* aAppContext) {
    auto fn = Entry<TFormShowModal>(FFormShowModal, "FormShowModal");
    // The framework's number is returned unchanged, not reduced to true or false as in UpdateApp.
    return fn(userContext, bUseIE ? 1 : 0, sUrl.c_str(), aWebBrowserEvent, aAppContext);
}

void THostcore::WriteLog(const char* sMsg, const TConstArray& Args) {
    auto fn = Entry<TWriteLog>(FWriteLog, "WriteLog");
    // A null sMsg is formatted as an empty text. The formatted string is a temporary that lives
    // until fn returns.
    fn(FormatConsts(sMsg ? sMsg : "", Args).c_str());
}

bool THostcore::UpdateApp(const std::string& pEntryNames, std::int32_t aInstallType) {
    auto fn = Entry<TUpdateApp>(FUpdateApp, "UpdateApp");
    return fn(pEntryNames.c_str(), aInstallType) != 0;
}

void THostcore::ShowForm(platform::HWND aHd) { platform::SendMessage(aHd, WM_SHOW_WEB_FORM, 1, 1); }

std::u16string THostcore::PackFunParams(const TConstArray& Args) {
    // The values become JSON text first, and only that finished text is converted to UTF-16.
    return platform::Utf8ToUtf16(ConstsToParamJson(Args));
}

namespace {

// Guards the pointer gClient only; calls made through the client run outside this lock.
std::mutex gClientLock;
THostcore* gClient = nullptr;

}  // namespace

THostcore& FrameworkClient() {
    std::lock_guard<std::mutex> g(gClientLock);
    // The client is created once and not deleted, so a returned reference stays valid until the
    // process ends. The host folder is looked up only at this first call.
    if (!gClient) gClient = new THostcore(HostProgramFolder());
    return *gClient;
}

void ResetFrameworkClientForTests(const std::string& hostFolder) {
    std::lock_guard<std::mutex> g(gClientLock);
    gClient = new THostcore(hostFolder);  // the former one is kept: threads may still hold it
}
