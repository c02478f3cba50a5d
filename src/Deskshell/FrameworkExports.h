#pragma once
// The framework library's exports as the host binds them by name: their types and names.
#include <cstdint>

#include "shared/CallContextInf.h"
#include "shared/WebBrowserEvent.h"

namespace framework_exports {

using TBool = std::uint8_t;          // one byte, 0 or 1
using NativeUInt = std::uintptr_t;   // window and module handles

using TInitWebCore = TBool (*)(NativeUInt appHD, TBool bIsMainForm, NativeUInt AMainInstance,
                               const char* sMainFestContent);
using TInitMainForm = NativeUInt (*)(TBool bNeedShowMain, void* userContext, TProcWebBrowserEventEx aWebBrowserEvent,
                                     const char* sParams);
using TAppRun = void (*)();
using TGetControlParams = TBool (*)(const char* pCfgType, const char* pSession, const char* pKey, const char* pDef,
                                    char* pRetValue);
using TGetAppContext = IAppContext* (*)();
using TFormShowModal = std::int32_t (*)(void* userContext, TBool bUseIE, const char* sUrl,
                                        TProcWebBrowserEventEx aWebBrowserEvent, IAppContext* aAppContext);
using TWriteLog = void (*)(const char* sMsg);
using TUpdateApp = TBool (*)(const char* pEntryNames, std::int32_t aInstallType);
using TRegContext = TBool (*)(const char* sContextName, void* pContent);
using TCallRegisterFun = TBool (*)(const char* aFunName, IJsCallerInf* aParams);

// The value buffer the host hands to GetControlParams; the framework writes at most this much.
inline constexpr std::size_t kControlParamsBufferSize = 0x500000;

}  // namespace framework_exports
