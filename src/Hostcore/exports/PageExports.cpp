// Page functions called by the host. No browser view exists yet, so a registered function is
// never found.
#include "Hostcore/exports/HostcoreExports.h"
#include "shared/LogWriter.h"

extern "C" TBool CallRegisterFun(const char* aFunName, IJsCallerInf* aParams) {
    try {
        WriteLogLine(std::string("CallRegisterFun 失败，未找目标函数名：") + ExportText(aFunName));
    } catch (...) {
    }
    return 0;
}
