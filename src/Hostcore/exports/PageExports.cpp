// Page functions called by the host.
#include "Hostcore/browser/RegisteredFunctions.h"
#include "Hostcore/exports/HostcoreExports.h"
#include "shared/LogWriter.h"

// A false result and an exception both return 0, but only a std::exception leaves its text in the
// log.
extern "C" TBool CallRegisterFun(const char* aFunName, IJsCallerInf* aParams) {
    try {
        return CallRegisteredFunction(ExportText(aFunName), aParams) ? 1 : 0;
    } catch (const std::exception& e) {
        WriteLogLine(std::string("CallRegisterFun ") + e.what());
    } catch (...) {
    }
    return 0;
}
