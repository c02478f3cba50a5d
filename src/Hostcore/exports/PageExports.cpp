// Page functions called by the host, and the entries of the native plug-in protocol. No browser
// view and no plug-in class exists yet: a registered function is never found, and the native
// entries answer no request.
#include "Hostcore/exports/HostcoreExports.h"
#include "shared/LogWriter.h"

extern "C" TBool CallRegisterFun(const char* aFunName, IJsCallerInf* aParams) {
    try {
        WriteLogLine(std::string("CallRegisterFun 失败，未找目标函数名：") + ExportText(aFunName));
    } catch (...) {
    }
    return 0;
}

extern "C" TBool NativeResourceRequire(IWebContext* Context, IWebRequest* Request, IWebResponse* Response) {
    return 0;
}

extern "C" TBool NativeLoadResource(IWebContext* Context, IWebRequest* Request, IWebResponse* Response,
                                    TBool* CanUnload) {
    return 0;
}
