// The host's named context objects and the named configuration values.
#include "Hostcore/configs/ConfigsManage.h"
#include "Hostcore/exports/HostcoreExports.h"
#include "Hostcore/portico/Portico.h"
#include "platform/CodePage.h"

// No exception may cross the C boundary, so a failure reads as 0, the same as a refused
// registration.
extern "C" TBool RegContext(const char* sContextName, void* pContent) {
    try {
        return GetPortico().RegContext(ExportText(sContextName), pContent) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" TBool UnRegContext(const char* sContextName, void* pContent) {
    try {
        return GetPortico().UnRegContext(ExportText(sContextName), pContent) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" void* GetContext(const char* sContextName) {
    try {
        return GetPortico().GetContext(ExportText(sContextName));
    } catch (...) {
        return nullptr;
    }
}

extern "C" TBool GetControlParams(const char* pCfgType, const char* pSession, const char* pKey, const char* pDef,
                                  char* pRetValue) {
    try {
        if (!pRetValue) return 0;
        TBaseConfigSection* config = GetConfigsManage().GetConfig(ExportText(pCfgType));
        // Without a section the caller's buffer stays untouched, so the result must be checked
        // before the buffer is read.
        if (!config) return 0;
        std::string value = config->GetParamsValue(ExportText(pSession), ExportText(pKey), ExportText(pDef));
        // The host passes no length. The bound is the fixed kControlParamsBufferSize, so the host
        // must allocate the full 0x500000 bytes, even for a short value.
        platform::CopyToBuffer(pRetValue, kControlParamsBufferSize, value);
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" TBool SetControlParams(const char* pCfgType, const char* pSession, const char* pKey, const char* pValue) {
    try {
        TBaseConfigSection* config = GetConfigsManage().GetConfigEx(ExportText(pCfgType));
        // The && binds tighter than ?:, so a missing section and a refused write both give 0, and
        // SetParamsValue is not reached through a null section.
        return config && config->SetParamsValue(ExportText(pSession), ExportText(pKey), ExportText(pValue)) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}
