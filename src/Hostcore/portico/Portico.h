#pragma once
// The framework's one application frame per process: the settings every part of the framework
// reads, the registries of host contexts and named windows, the manifest's macros and offline
// hosts, the count of open notification bubbles and the framework's two shared-memory blocks.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Hostcore/ShareMem.h"
#include "Hostcore/portico/NameValueList.h"
#include "Hostcore/portico/PorticoSettings.h"
#include "shared/OrderList.h"
#include "shared/json/Json.h"

class TPortico {
public:
    TPortico();
    ~TPortico();
    TPortico(const TPortico&) = delete;
    TPortico& operator=(const TPortico&) = delete;

    TStrOrderList FLstContext;                 // context name -> host pointer
    std::atomic<std::int32_t> FPopBubbleCnt{0};
    TStrOrderList FlstForms;                   // window name -> browser window
    TShareMem gCvShareMem{"cvWebBrowserShareMemKey", false};
    TShareMem gCvPreRunProcMem{"cvWebPreRunProcShareMemKey", false};
    TControlParams ControlParams;
    TNameValueList FlstMacro;
    TNameValueList FlstOffLineHost;            // buffer name = URL prefix

    // Start-up step of InitWebCore: the settings (gathered once per process), then the engine.
    // False when another instance of a class-room group runs.
    bool initsystem();
    // Sets the engine globals, loads and starts the engine, hands the web-login library its
    // offline page. True when the engine is usable in this process.
    bool InitCefCore();
    // The window the running class-room instance recorded; 0 when none.
    std::uint32_t ReadRunningInstanceHandle() const;

    // The gathering: defaults, the program's INI file, the command line, the manifest, the
    // publication into "Portico", the derived values.
    void LoadSettings();
    bool SettingsGathered() const { return FbSettingsGathered.load(std::memory_order_acquire); }
    void ParseCommandLine();
    void LoadIniSettings();
    // Finds the manifest text and applies it; a manifest that cannot be read as one JSON
    // object ends the process after a message box.
    void LoadMainFest();
    void ParseMainFest(const cvjson::TJson& mainFest);
    void PublishPorticoValues();

    // Every "$(name)" of the macro list replaced, names without regard to case. A text never
    // grows past kMacroExpansionLimit (or its own length) by it: the expansion stops there, logged.
    static constexpr std::size_t kMacroExpansionLimit = 1 << 20;
    std::string SetMacroValue(const std::string& sValue) const;

    bool RegContext(const std::string& sContextName, void* pContent);
    bool UnRegContext(const std::string& sContextName, void* pContent);
    void* GetContext(const std::string& sContextName) const;

    bool AppendForm(const std::string& sName, void* aFrm);
    void* GetForm(const std::string& sName) const;
    bool DeleteFrom(const std::string& sName);

    void AddBubbleCnt() { ++FPopBubbleCnt; }
    void DecBubbleCnt() { --FPopBubbleCnt; }

    // The buffer name of the first offline host whose prefix starts sUrl (letter case ignored);
    // sBufferHost becomes that prefix. "" and sBufferHost untouched when none matches.
    std::string GetBufferDir(const std::string& sUrl, std::string& sBufferHost) const;
    // Starts the offline cache when offline hosts are configured.
    void LoadOfflineBuffer();
    static std::string GetProducrVer() { return "0.0.0"; }

    // The online update behind UpdateApp: True when the update library reports success.
    bool RunOnlineUpdate();

    bool IsEngineSubProcess() const { return FbEngineSubProcess; }

    // InitWebCore has returned True in this process.
    std::atomic<bool> FbWebCoreStarted{false};
    // The process's main instance, set once by InitApplication.
    std::uintptr_t FMainInstance = 0;
    // GetUpdateRequestInfo in a process that never started: the manifest is read once, under
    // this lock, whatever thread the update library calls from.
    std::mutex FUpdateInfoLock;
    bool FbUpdateInfoLoaded = false;

private:
    void ApplyDefaults();
    void ApplyDerivedValues();
    void ApplyBrowserSection(const cvjson::TJson& browser);
    void ApplyFormSection(const cvjson::TJson& form);
    void ApplyOfflineSection(const cvjson::TJson& offline);

    bool FbEngineSubProcess = false;
    // Read by GetUpdateRequestInfo from the update library's thread.
    std::atomic<bool> FbSettingsGathered{false};
};

// Made on first use (thread-safe); lives as long as the process.
TPortico& GetPortico();
// Tests: the next GetPortico makes a new frame.
void ResetPorticoForTests();
