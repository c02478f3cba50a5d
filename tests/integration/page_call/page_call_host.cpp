// A host program as hosts use the framework: loads libHostcore.so from its own folder, opens the
// first window with its event callback and runs the loop. Its callback answers the page call
// "sys.Enc" with "enc:" and the first argument: a synchronous call by the call's return data, an
// asynchronous one from a worker thread by WM_CALL_JS_FUNCTION to the calling view. "test.Report"
// appends its first argument as a line to "replies.txt" in the working folder.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "Hostcore/browser/BrowserMessages.h"
#include "platform/Messages.h"
#include "shared/CallContextInf.h"
#include "shared/WebBrowserEvent.h"

namespace {

using TInitWebCore = std::uint8_t (*)(std::uintptr_t, std::uint8_t, std::uintptr_t, const char*);
using TInitMainForm = std::uintptr_t (*)(std::uint8_t, void*, TProcWebBrowserEventEx, const char*);
using TAppRun = void (*)();

void OnEvent(void*, void*, void*, std::int32_t type, const char* name, IAppContext* context) {
    if (!context || !name) return;
    TIntfPtr<IJsCallerInf> call = TIntfPtr<IJsCallerInf>::Adopt(context->JsCaller());
    const std::string first = call->FunCount() > 0 ? call->GetFunParamValue(0) : "";
    if (std::strcmp(name, "test.Report") == 0) {
        std::ofstream("replies.txt", std::ios::app) << first << "\n";
        return;
    }
    if (std::strcmp(name, "sys.Enc") != 0) return;
    const std::string reply = "enc:" + first;
    if (type == 10) {
        call->SetRetData(reply.c_str());
        return;
    }
    if (type != 9 || context->CallerNO() == 0) return;
    // As a host answers from its worker: the send waits until the view has taken the reply.
    const platform::HWND view = static_cast<platform::HWND>(context->WebID());
    const std::int32_t callNo = context->CallerNO();
    std::thread([view, callNo, reply] {
        const auto answer = platform::SendMessage(view, WM_CALL_JS_FUNCTION, static_cast<platform::WPARAM>(callNo),
                                                  reinterpret_cast<platform::LPARAM>(reply.c_str()));
        if (answer != 100) std::ofstream("replies.txt", std::ios::app) << "not delivered: " << answer << "\n";
    }).detach();
}

}  // namespace

int main() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 32);
    if (n <= 0) return 1;
    path[n] = 0;
    std::strcpy(std::strrchr(path, '/') + 1, "libHostcore.so");
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto initWebCore = reinterpret_cast<TInitWebCore>(dlsym(lib, "InitWebCore"));
    auto initMainForm = reinterpret_cast<TInitMainForm>(dlsym(lib, "InitMainForm"));
    auto appRun = reinterpret_cast<TAppRun>(dlsym(lib, "AppRun"));
    if (!initWebCore || !initMainForm || !appRun) return 2;
    if (!initWebCore(0, 0, 0, nullptr)) return 3;
    if (initMainForm(1, nullptr, TProcWebBrowserEventEx{&OnEvent, nullptr}, nullptr) == 0) return 4;
    appRun();
    return 0;
}
