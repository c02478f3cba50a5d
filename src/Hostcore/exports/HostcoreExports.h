#pragma once
// The exported interface of the framework library, as a host program calls it.
#include <cstdint>

#include "Hostcore/exports/Exports.h"
#include "shared/CallContextInf.h"
#include "shared/WebBrowserEvent.h"
#include "shared/native/WebNativeCall.h"  // NativeLoadResource, NativeResourceRequire

// Capacity of the value buffer of GetControlParams, as the host allocates it.
inline constexpr std::size_t kControlParamsBufferSize = 0x500000;
// Capacity of each of the three buffers of GetUpdateRequestInfo.
inline constexpr std::size_t kUpdateRequestBufferSize = 1024;

extern "C" {

HOSTCORE_EXPORT TBool CallRegisterFun(const char* aFunName, IJsCallerInf* aParams);
HOSTCORE_EXPORT TBool UpdateApp(const char* pEntryNames, std::int32_t aInstallType);
HOSTCORE_EXPORT void GetUpdateRequestInfo(char** pProductCode, char** pProductList, char** pTaxOfficeCode,
                                          std::int32_t reserved);
HOSTCORE_EXPORT void WriteLog(const char* sMsg);
HOSTCORE_EXPORT IAppContext* GetAppContext();
HOSTCORE_EXPORT std::int32_t FormShowModal(void* userContext, TBool bUseIE, const char* sUrl,
                                           TProcWebBrowserEventEx aWebBrowserEvent, IAppContext* aAppContext);
HOSTCORE_EXPORT TBool SetControlParams(const char* pCfgType, const char* pSession, const char* pKey,
                                       const char* pValue);
HOSTCORE_EXPORT TBool GetControlParams(const char* pCfgType, const char* pSession, const char* pKey,
                                       const char* pDef, char* pRetValue);
HOSTCORE_EXPORT void AppTerminate();
HOSTCORE_EXPORT void* GetContext(const char* sContextName);
HOSTCORE_EXPORT TBool UnRegContext(const char* sContextName, void* pContent);
HOSTCORE_EXPORT TBool RegContext(const char* sContextName, void* pContent);
HOSTCORE_EXPORT NativeUInt GetMainHandle();
HOSTCORE_EXPORT NativeUInt GetWebCoreForm(NativeUInt hParentHD, void* userContext, TBool bUseIE, const char* sUrl,
                                          TProcWebBrowserEventEx aWebBrowserEvent, IControlParamsInf* iControlParams);
HOSTCORE_EXPORT void AppRun();
HOSTCORE_EXPORT NativeUInt InitMainForm(TBool bNeedShowMain, void* userContext, TProcWebBrowserEventEx aWebBrowserEvent,
                                        const char* sParams);
HOSTCORE_EXPORT TBool InitWebCore(NativeUInt appHD, TBool bIsMainForm, NativeUInt AMainInstance,
                                  const char* sMainFestContent);
HOSTCORE_EXPORT NativeUInt InitApplication(NativeUInt appHandle, NativeUInt aMainInstance);

}  // extern "C"

// A text argument as the framework reads it: null is the empty text.
inline const char* ExportText(const char* text) { return text ? text : ""; }
