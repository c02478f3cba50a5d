/*
 * Generates a typed front for a library bound at run time from a single macro list. The list is
 * expanded into the index enum and the member declarations here, and into the export names and
 * wrapper bodies in the source file, so one row keeps these four in step. A wrapper call passes
 * through Entry, which loads the library if needed and pairs the export's address with the
 * fallback answer; the resulting TCall then makes the call or returns the fallback. The handle,
 * the path and the address table are the state shared by the wrappers.
 */
#pragma once
// The portable product's API library, found, loaded and bound by export name, with one wrapper
// per export. The host's copy passes UTF-16 texts (TWexExtInterface), the launcher's copy 8-bit
// ones (TWexExtInterfaceA); both come from this one source. A wrapper whose library or export is
// missing answers its unavailable value without calling anything.
#include <array>
#include <cstdint>
#include <string>

#include "Deskshell/WexAppApiAbi.h"
#include "platform/WinTypes.h"

// The wrappers: name, export, answer when unavailable, the wrapper's parameters, and what the
// export receives (its signature is that of these arguments; a "var" text arrives as the address
// of the caller's pointer).
#define CORVANE_WEX_WRAPPERS(X)                                                                                        \
    X(GetWexSetAppRun, "WexSetAppRun", -1, (TVarText aFuncParams), (&aFuncParams))                                    \
    X(GetWexAppsInfo, "WexAppsInfo", -1, (TVarText aFuncParams), (&aFuncParams))                                      \
    X(GetWexAppsDBList, "WexAppsDBList", -1, (TVarText aFuncParams), (&aFuncParams))                                  \
    X(GetWexAppInitToLocal, "WexAppInitToLocal", -1, (HWND hAppHandle, TCallBack aCallBack, TVarText aFuncParams),     \
      (hAppHandle, aCallBack, &aFuncParams))                                                                           \
    X(GetWexAppRuning, "WexAppRuning", -1, (HWND hAppHandle, TCallBack aCallBack, TVarText aFuncParams),               \
      (hAppHandle, aCallBack, &aFuncParams))                                                                           \
    X(GetWexAppReset, "WexAppReset", -1, (HWND hAppHandle, TCallBack aCallBack, TVarText aFuncParams),                 \
      (hAppHandle, aCallBack, &aFuncParams))                                                                           \
    X(GetWexAppDataBack, "WexAppDataBack", -1, (HWND hAppHandle, TVarText aFuncParams), (hAppHandle, &aFuncParams))   \
    X(GetWexAppDataRecover, "WexAppDataRecover", -1, (HWND hAppHandle, TVarText aFuncParams),                         \
      (hAppHandle, &aFuncParams))                                                                                      \
    X(GetWexPullOut, "WexPullOut", -1, (HWND hAppHandle, TVarText aFuncParams), (hAppHandle, &aFuncParams))           \
    X(GetWexAppCABack, "WexAppCABack", -1, (HWND hAppHandle, TVarText aFuncParams), (hAppHandle, &aFuncParams))       \
    X(GetWexAppCARecover, "WexAppCARecover", -1, (HWND hAppHandle, TCallBack aCallBack, TVarText aFuncParams),         \
      (hAppHandle, aCallBack, &aFuncParams))                                                                           \
    X(GetWexAppWireless, "WexAppWireless", -1, (TVarText aFuncParams), (&aFuncParams))                                \
    X(GetWexAppWIFI, "WexAppWIFI", -1, (TVarText aFuncParams), (&aFuncParams))                                        \
    X(GetWexControlShow, "WexControlShow", -1, (HWND hAppHandle, void* pParentForm, TVarText aFuncParams),             \
      (hAppHandle, pParentForm, &aFuncParams))                                                                         \
    X(GetWexSpecBaseSynLoaclMirror, "WexSpecBaseSynLoaclMirror", -1, (TVarText aFuncParams, TCallBack aCallBack),      \
      (&aFuncParams, aCallBack))                                                                                       \
    X(GetWexNeedBaseSync, "WexNeedBaseSync", -1, (TVarText aFuncParams), (&aFuncParams))                              \
    X(GetWexZELTZipUpdate, "WexZELTZipUpdate", -1, (TVarText aFuncParams), (&aFuncParams))                            \
    X(GetWexRunTrelbin, "WexRunTrelbin", -1, (TVarText aFuncParams), (&aFuncParams))                                  \
    X(GetWexUDiskMonit, "WexUDiskMonit", -1, (HWND hAppHandle, TCallUDiskMonit aCallbackEvent, TVarText aFuncParams), \
      (hAppHandle, aCallbackEvent, &aFuncParams))                                                                      \
    X(GetWex5Sign, "GetWex5Sign", -1, (), ())                                                                          \
    X(GetWexVersion, "GetWexVersion", -1, (TVarText aFuncParams), (&aFuncParams))                                     \
    X(GetWexUserDataPath, "GetWexUserDataPath", -1, (TText pCpbm, TVarText aFuncParams), (pCpbm, &aFuncParams))       \
    X(GetWexLocalAppPath, "GetWexLocalAppPath", -1, (TText pCpbm, TVarText aFuncParams), (pCpbm, &aFuncParams))       \
    X(GetWexLocalMirrorPath, "GetWexLocalMirrorPath", -1, (TVarText aFuncParams), (&aFuncParams))                     \
    X(ChangWexCompanyInfo, "ChangWexCompanyInfo", -1, (TVarText aFuncParams), (&aFuncParams))                         \
    X(GetWexQltDevice, "GetWexQltDevice", -1, (TVarText aFuncParams), (&aFuncParams))                                 \
    X(GetWexDataSyncToPub, "WexSyncLocalDataToPub", -1, (TDataMgrCallback ACallBack, TVarText aFuncParams),           \
      (ACallBack, &aFuncParams))                                                                                       \
    X(GetWexLocalDBFileIndexAdd, "WexAddLocalDBFileIndex", -1, (TVarText aFuncParams), (&aFuncParams))                \
    X(GetWexDBRunMode, "WexDataBaseRunMode", -1, (TVarText aFuncParams), (&aFuncParams))                              \
    X(GetWexRunRepairTool, "WexRunRepairTool", -1, (TVarText aFuncParams), (&aFuncParams))                            \
    X(GetWexRemovableDisk, "WexRemovableDisk", -1, (TText aFuncParams), (aFuncParams))                                \
    X(GetWexIsInsert, "WexIsInsert", 0, (), ())                                                                        \
    X(GetWexExistApp, "WexExistApp", 0, (TText aAppID, TText aWexSoftID, TText aFuncParams),                          \
      (aAppID, aWexSoftID, aFuncParams))                                                                               \
    X(GetWexAddApp, "WexAddApp", -1, (HWND hAppHandle, bool aIsDisplayProgress, TCallBack aCallBack, TText aFuncParams), \
      (hAppHandle, aIsDisplayProgress, aCallBack, aFuncParams))                                                        \
    X(GetWexInstallApp, "WexInstallApp", -1,                                                                           \
      (HWND hAppHandle, TText aAppID, bool aIsDisplayProgress, TCallBack aCallBack, TText aFuncParams),                \
      (hAppHandle, aAppID, aIsDisplayProgress, aCallBack, aFuncParams))                                                \
    X(GetWexAppMirrorPath, "WexAppMirrorPath", -1, (TText aFuncParams), (aFuncParams))                                \
    X(GetWexAddTaxpayer, "WexAddTaxpayer", -1, (TText aFuncParams), (aFuncParams))                                    \
    X(GetWexDelTaxpayer, "WexDelTaxpayer", -1, (TText aFuncParams), (aFuncParams))                                    \
    X(GetWexGetTaxpayer, "WexGetTaxpayer", -1, (TText aFuncParams), (aFuncParams))                                    \
    X(GetWexModifyTaxpayer, "WexModifyTaxpayer", -1, (TText aFuncParams), (aFuncParams))                              \
    X(GetWexControlShowNew, "WexControlShowNew", -1, (TText aFuncParams), (aFuncParams))                              \
    X(GetWexStartup, "WexStartup", -1, (), ())                                                                         \
    X(GetWexInsertUpdateEvent, "WexInsertUpdateEvent", -1, (), ())

// Each row yields one index, "we" plus the wrapper's name, counted from 0: weGetWexSetAppRun is 0
// and weGetWexAppsInfo is 1. weCount follows the last row and so equals the number of rows, which
// sizes the address table. Inserting a row shifts the later indexes, and the table of export names
// shifts with them.
enum TWexExport : std::size_t {
#define CORVANE_WEX_INDEX(name, ...) we##name,
    CORVANE_WEX_WRAPPERS(CORVANE_WEX_INDEX)
#undef CORVANE_WEX_INDEX
    weCount
};

// Owns the loaded library for one character type. An object can exist without a library: the
// constructor's attempt may fail, and each later wrapper call then tries again before it falls
// back. The object takes no lock itself; the mutex in the source file covers its creation and
// release.
template <class TChar>
class TWexExtInterfaceOf {
public:
    using TText = typename TWexApiTypes<TChar>::TText;
    using TVarText = TText&;
    using TCallBack = typename TWexApiTypes<TChar>::TCallBack;
    using TCallUDiskMonit = typename TWexApiTypes<TChar>::TCallUDiskMonit;
    using HWND = platform::HWND;

    // Binds the library at once.
    TWexExtInterfaceOf();
    // Closes the library, so a pointer into its code or static data must not be used after the
    // object is gone.
    ~TWexExtInterfaceOf();
    // A copy would hold the same handle and close it a second time, so copying is ruled out.
    TWexExtInterfaceOf(const TWexExtInterfaceOf&) = delete;
    TWexExtInterfaceOf& operator=(const TWexExtInterfaceOf&) = delete;

    // True when the library is loaded; otherwise the whole search runs once more.
    bool EnsureProductApi();
    // Tells whether a library is held, not whether a certain export was found in it; an absent
    // export shows up only as a null slot in FEntries.
    bool Loaded() const { return FAppsDLLHandle != nullptr; }
    // Empty until a load succeeds. The reference is to the member itself, so its text changes when
    // the library is bound or unloaded.
    const std::string& LibraryPath() const { return FLibraryPath; }

#define CORVANE_WEX_DECLARE(name, exportName, unavailable, params, args) std::int32_t name params;
    // The params column carries its own parentheses, so the row of GetWexIsInsert becomes
    // "std::int32_t GetWexIsInsert ();". A TVarText parameter is a reference to the caller's
    // pointer, so the caller must pass a pointer variable, not a temporary, and may find it
    // changed afterwards.
    CORVANE_WEX_WRAPPERS(CORVANE_WEX_DECLARE)
#undef CORVANE_WEX_DECLARE

private:
    // An export ready to be called with the wrapper's arguments, or its unavailable value.
    struct TCall {
        // Null when no library could be loaded or when the loaded one lacks this export.
        void* fn;
        // Taken from the row: 0 for GetWexIsInsert and GetWexExistApp, -1 for the other wrappers.
        std::int32_t unavailable;
        // The argument types, deduced by value, form the signature the address is cast to. For
        // GetWexUserDataPath in the UTF-16 binding they are const char16_t* and const char16_t**,
        // the second from &aFuncParams. Nothing checks this against the library, so altering a
        // type in a row, such as bool to int, silently alters the call.
        template <class... A>
        std::int32_t operator()(A... args) const {
            // The cast happens only for a non-null address; otherwise the arguments are dropped
            // and the fallback is the answer.
            return fn ? reinterpret_cast<std::int32_t (*)(A...)>(fn)(args...) : unavailable;
        }
    };
    // Tries to bind first, then picks the slot for `which`. The result holds a plain address, so
    // it is meant to be called at once and not kept across an unload.
    TCall Entry(TWexExport which, std::int32_t unavailable);
    // Does nothing when a library is already held. A failed search or load leaves the handle null,
    // which is what lets the next wrapper call repeat the search, at the cost of a full search on
    // each call while no library is found.
    void BindProductApi();
    // Empties the address table first; the handle and the path are reset only once dlclose reports
    // success.
    void UnloadProductApi();

    // Non-null marks the object as bound; Loaded() and both bind and unload steps decide by it.
    void* FAppsDLLHandle = nullptr;
    std::string FLibraryPath;
    // Indexed by TWexExport and all null at the start, so a lookup before any binding leads to the
    // fallback.
    std::array<void*, weCount> FEntries{};
};

using TWexExtInterface = TWexExtInterfaceOf<char16_t>;
using TWexExtInterfaceA = TWexExtInterfaceOf<char>;

// The host's binding, made (and bound) on first use; freed with the module or by the Free call,
// which also forgets the kept device values.
TWexExtInterface& GetWexExtInterface();
// References handed out earlier by GetWexExtInterface dangle after this; ask for the binding
// again, which creates a new object and repeats the search.
void FreeWexExtInterface();
// The launcher's 8-bit binding.
TWexExtInterfaceA& GetWexExtInterfaceA();
// Leaves the UTF-16 binding alone: each character type has its own object, lock and kept device
// values.
void FreeWexExtInterfaceA();

// The host start-up's call in the run mode "runmode=qvz": the insert and update event, result
// not examined.
void CallWexInsertUpdateEvent();
