#pragma once
// The adapter around the outside update library ("Rkgate.dll", mapped) in the program folder.
// Every wrapper answers -1 when its entry is missing or fails inside the library.
#include <cstdint>
#include <string>

#include "Hostcore/update/RkgateAbi.h"

class TRkAuthorize {
public:
    // programFolder with a trailing "/"; the library is loaded from there when it exists.
    explicit TRkAuthorize(const std::string& programFolder);
    ~TRkAuthorize();
    TRkAuthorize(const TRkAuthorize&) = delete;
    TRkAuthorize& operator=(const TRkAuthorize&) = delete;

    // 0 when the updater program or the library lies in the program folder, else 99.
    std::int32_t CheckSdkFiles() const;

    // Each passes aFuncParams through the parameter buffer and replaces it with the answer.
    std::int32_t Initialize(std::string& aFuncParams);
    std::int32_t RegBackgroundUpdate(const std::string& pRunningPath, const std::string& pEntryNames,
                                     const std::string& pLibPath, std::string& aFuncParams);
    std::int32_t UpgradeOnline(const std::string& pNsrsbh, const std::string& pProductLst,
                               const std::string& pEntryNames, std::string& aFuncParams);

    TInitializeAuthorize FInitializeAuthorize = nullptr;
    TFinalizaAuthorize FFinalizaAuthorize = nullptr;
    TRegBackgroundUpdate FRegBackgroundUpdate = nullptr;
    TUpgradeOnline FUpgradeOnline = nullptr;
    void* FDLLHandle = nullptr;
    std::string FDaemonExeFile;
    std::string FSDKDllFile;

private:
    void LoadSdkLibrary();
};

// One per process, made on first use with the running program's folder.
TRkAuthorize& GetRkAuthorize();
// Frees the adapter and its library (the framework library's unload; tests).
void FreeRkAuthorize();
