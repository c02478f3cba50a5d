// The online update, and the questions the outside update library asks back.
#include "Hostcore/exports/HostcoreExports.h"
#include "Hostcore/portico/OnlineUpdate.h"
#include "Hostcore/portico/Portico.h"
#include "platform/CodePage.h"
#include "shared/LogWriter.h"

extern "C" TBool UpdateApp(const char* pEntryNames, std::int32_t aInstallType) {
    try {
        return GetPortico().RunOnlineUpdate() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" void GetUpdateRequestInfo(char** pProductCode, char** pProductList, char** pTaxOfficeCode,
                                     std::int32_t reserved) {
    try {
        // Both levels must be present: the address of each pointer and the buffer behind it. If
        // one is missing, none of the three buffers is written.
        if (!pProductCode || !*pProductCode || !pProductList || !*pProductList || !pTaxOfficeCode ||
            !*pTaxOfficeCode) {
            WriteLogLine("GetUpdateRequestInfo 参数缓冲区为空");
            return;
        }
        TPortico& portico = GetPortico();
        // Held to the end, so two callers cannot both load the manifest, nor can one read the
        // settings while the other fills them here.
        std::lock_guard<std::mutex> guard(portico.FUpdateInfoLock);
        TControlParams& cp = portico.ControlParams;
        // After start-up the settings are current; only a process that never started reads
        // the manifest, and only once.
        if (!portico.SettingsGathered() && !portico.FbUpdateInfoLoaded &&
            (cp.ProductCode.empty() || cp.version.empty())) {
            // Set before the load, so a manifest that throws is not tried again. That call leaves
            // the buffers unfilled; later ones answer with the settings as they stand.
            portico.FbUpdateInfoLoaded = true;
            portico.LoadMainFest();
            LogEnabled = cp.Browser.EnableDebugLog;
            WriteLogLine("LoadFromMainFest End");
        } else {
            WriteLogLine("LoadFromMainFest 跳过");
        }
        // Product code "AB" and version "1.2" give "AB=V1.2".
        std::string productList = cp.ProductCode + "=V" + cp.version;
        WriteLogLine(productList);
        platform::CopyToBuffer(*pProductCode, kUpdateRequestBufferSize, cp.ProductCode);
        platform::CopyToBuffer(*pProductList, kUpdateRequestBufferSize, productList);
        // Like the two before it, bounded by kUpdateRequestBufferSize, so each host buffer needs
        // 1024 bytes.
        platform::CopyToBuffer(*pTaxOfficeCode, kUpdateRequestBufferSize, GetTaxOfficeCode());
    } catch (...) {
    }
}
