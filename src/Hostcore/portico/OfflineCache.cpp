/*
 * Starts the offline cache and ties it to the browser hooks. The index is loaded first, then the
 * cache starts on the frame's surl, so ControlParams must be filled before the call; the two save
 * hooks are set last.
 */
#include "Hostcore/portico/OfflineCache.h"

#include <exception>

#include "Hostcore/browser/BrowserHooks.h"
#include "Hostcore/offline/ResManage.h"
#include "Hostcore/portico/Portico.h"
#include "platform/MessageLoop.h"
#include "shared/LogWriter.h"

void StartOfflineCache(const std::string& sBufferDir, const std::string& sVerUrl, const TNameValueList& hosts,
                       std::uint32_t iRequestTimeOut) {
    TResManage* manage = GetResManage();
    manage->LoadIndex(sBufferDir, sVerUrl, iRequestTimeOut, hosts.Items(), [] { platform::ProcessPendingMessages(); });
    manage->Start(GetPortico().ControlParams.surl);
    BrowserHooks().OfflineSaveAsync = [] {
        if (TResManage* m = GetResManage()) m->asynSave();
    };
    BrowserHooks().OfflineSaveNow = [] {
        // A failed save is logged and ends here instead of reaching the hook's caller.
        try {
            GetResManage()->SaveRes();
        } catch (const std::exception& e) {
            WriteLogLine(std::string("保存缓存索引失败：") + e.what());
        }
    };
}
