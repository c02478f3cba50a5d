#pragma once
// The update library's entries as the framework binds them by name. Texts are zero-terminated
// UTF-8; results are 0 on success. An aFuncParams argument is the address of a pointer to a
// buffer of kFuncParamsBufferSize bytes: the call's key/value text on entry, the library's
// answer text on return.
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kFuncParamsBufferSize = 102400;

extern "C" {
using TInitializeAuthorize = std::int32_t (*)(char** aFuncParams);
using TFinalizaAuthorize = void (*)();
using TRegBackgroundUpdate = std::int32_t (*)(const char* pRunningPath, const char* pEntryNames,
                                              const char* pLibPath, char** aFuncParams);
using TUpgradeOnline = std::int32_t (*)(const char* pNsrsbh, const char* pProductLst, const char* pEntryNames,
                                        char** aFuncParams);
}
