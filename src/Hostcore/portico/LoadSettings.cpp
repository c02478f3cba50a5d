// The settings gathering: built-in defaults, then the INI file named after the program, the
// command line and the manifest (the last one wins), then the publication and derived values.
#include <optional>

#include "Hostcore/configs/ConfigsManage.h"
#include "Hostcore/f_pubfuncs.h"
#include "Hostcore/portico/Portico.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "platform/CodePage.h"
#include "platform/CommandLine.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/ui/Application.h"
#include "shared/ProcessUtils.h"

#ifndef CORVANE_STATUS_INFO
#define CORVANE_STATUS_INFO "Corvane 技术支持"  // deployments set their own credit line
#endif

namespace {

constexpr const char* kSystem = "system";

// A present key that is no integer gives `missing`; an absent key keeps the field.
void ReadIniInt(const platform::IniFile& ini, const char* key, std::int32_t missing, auto assign) {
    if (!ini.ValueExists(kSystem, key)) return;
    // With `missing` 2, a key holding "abc" assigns 2, even if the field held another value
    // before.
    assign(ini.TryReadInteger(kSystem, key).value_or(missing));
}

void ReadIniBool(const platform::IniFile& ini, const char* key, bool missing, bool& field) {
    // Any integer but 0 counts as true, so 2 and -1 do as well.
    ReadIniInt(ini, key, missing ? 1 : 0, [&](std::int32_t v) { field = v != 0; });
}

void ReadIniText(const platform::IniFile& ini, const char* key, std::string& field) {
    if (ini.ValueExists(kSystem, key)) field = ini.ReadString(kSystem, key);
}

}  // namespace

// The sources read later write only the keys they contain, so the values set here are what remains
// for a key that none of them has. Fields not named here are left as they are.
void TPortico::ApplyDefaults() {
    TControlParams& cp = ControlParams;
    TFormParams& fp = cp.FormParam;
    cp.sparams.clear();
    cp.PopForm.clear();
    fp.bHidePageControl = false;
    fp.bHideToolBar = false;
    fp.bHideBoard = false;
    fp.bHideHeadBar = true;
    fp.bHideActionButton = 0;
    fp.bHideStatusBar = true;
    fp.gHideWebBoard = 0;
    cp.aOpenMode = TOpenState::OSInTAB;
    cp.gUseMutex = false;
    cp.ProductCode.clear();
    cp.bNeedShow = true;
    cp.bIsPreRun = false;
    cp.iTaskbarICOMode = 1;
    cp.bMinFormAutoHide = false;
    cp.bWhenCloseNeedAsk = true;
    fp.iWidth = 800;
    fp.iHeight = 600;
    fp.formPostion = 4;
    cp.Browser.EnablePreBuffer = true;
    cp.Browser.EnableDebugLog = false;
    cp.Browser.disable_web_security = true;
    cp.iRequestTimeOut = 3000;
    cp.sChatHost = "im.corvane.net";
    cp.sChatScheme = "corvanechat://";
}

void TPortico::LoadSettings() {
    // Set once every setting is written, however the gathering ends: a thread that sees it set
    // sees the settings too.
    struct Gathered {
        std::atomic<bool>& flag;
        // The destructor runs on the early returns and on an exception too. The release order
        // makes the settings written before it visible to a thread that reads the flag with
        // acquire order.
        ~Gathered() { flag.store(true, std::memory_order_release); }
    } gathered{FbSettingsGathered};
    TControlParams& cp = ControlParams;
    cp.gIsUseCef = true;
    ApplyDefaults();

    std::vector<std::string> args = platform::ProcessArguments();
    // Read before the early returns, because a pre-run process never reaches ParseCommandLine,
    // which handles only one or three arguments. The engine chosen here can still be changed by
    // the INI file or the manifest.
    if (args.size() == 2) {
        cp.gIsUseCef = args[0] != "IE";
        cp.bIsPreRun = platform::SameTextAscii(args[1], "PreRun");
    }
    // An engine sub-process leaves with the defaults and the choice above; it reads no INI file or
    // manifest here and publishes nothing.
    if (FbEngineSubProcess) return;
    if (cp.bIsPreRun) {
        // Stays true only for a pre-run process: a full gathering ends in ApplyDerivedValues,
        // which sets it to false.
        cp.bInSubProc = true;
        return;
    }

    // The order sets the precedence, as each source overwrites the one before it. Publishing comes
    // before the derived values, so "Title" and "ver" are published as the sources left them,
    // without the fallbacks filled in afterwards.
    LoadIniSettings();
    ParseCommandLine();
    LoadMainFest();
    PublishPorticoValues();
    ApplyDerivedValues();
}

void TPortico::LoadIniSettings() {
    std::string fileName = ProgramIniFileName();
    if (!platform::FileExists(fileName)) return;
    platform::IniFile ini(fileName);
    TControlParams& cp = ControlParams;
    TFormParams& fp = cp.FormParam;

    // Exactly "0" selects the engine; any other text, an empty one included, selects IE.
    if (ini.ValueExists(kSystem, "Core")) cp.gIsUseCef = ini.ReadString(kSystem, "Core") == "0";
    ReadIniText(ini, "url", cp.surl);
    ReadIniBool(ini, "HidePageControl", false, fp.bHidePageControl);
    ReadIniBool(ini, "HideToolBar", false, fp.bHideToolBar);
    ReadIniBool(ini, "HideBoard", false, fp.bHideBoard);
    ReadIniInt(ini, "HideActionButton", 0, [&](std::int32_t v) { fp.bHideActionButton = v; });
    ReadIniInt(ini, "HideWebBoard", 0, [&](std::int32_t v) { fp.gHideWebBoard = static_cast<std::uint8_t>(v); });
    // The number is cut to a byte before it becomes the enum, so 258 gives mode 2, the same as a
    // text that is no integer.
    ReadIniInt(ini, "OpenMode", 2, [&](std::int32_t v) { cp.aOpenMode = static_cast<TOpenState>(static_cast<std::uint8_t>(v)); });
    ReadIniBool(ini, "OpenAlony", false, cp.bOpenAlony);
    ReadIniText(ini, "Title", cp.sGlobalTitle);
    ReadIniText(ini, "FrameCode", cp.gsFrameCode);
    ReadIniText(ini, "Group", cp.sGroup);
    ReadIniText(ini, "CorvaneClassRoomMutex", cp.CorvaneClassRoomMutex);
    ReadIniBool(ini, "NeedShow", true, cp.bNeedShow);
    ReadIniBool(ini, "HideHeadBar", true, fp.bHideHeadBar);
    ReadIniBool(ini, "HideStatusBar", true, fp.bHideStatusBar);
    ReadIniText(ini, "ProductCode", cp.ProductCode);
    ReadIniText(ini, "AreaCode", cp.AreaCode);
    ReadIniText(ini, "ico", cp.ico);
    ReadIniText(ini, "version", cp.version);
    ReadIniText(ini, "statusInfo", fp.statusInfo);
    ReadIniBool(ini, "FullScreen", false, fp.FullScreen);
    ReadIniText(ini, "ChatHost", cp.sChatHost);
    ReadIniText(ini, "ChatScheme", cp.sChatScheme);
}

// Copies the settings into the "Portico" configuration, where they are found by section and key.
// It is a snapshot: a setting changed afterwards is not carried over, for instance when initsystem
// falls back to IE.
void TPortico::PublishPorticoValues() {
    const TControlParams& cp = ControlParams;
    TBaseConfigSection* portico = GetConfigsManage().GetConfigEx("Portico");
    auto put = [portico](const char* section, const char* key, const std::string& value) {
        portico->SetParamsValue(section, key, value);
    };
    put("Net", "Mac", GetMachineId());
    put("System", "ver", cp.version);
    put("System", "AppID", cp.AppID);
    // Readers of "Root" pass a default of their own; an empty value would hide it.
    if (!cp.sEXERootPath.empty()) put("System", "Root", cp.sEXERootPath);
    put("System", "Title", cp.sGlobalTitle);
    put("System", "IndexPage", cp.surl);
    put("System", "PopForm", cp.PopForm);
    put("System", "Core", cp.gIsUseCef ? "CEF" : "IE");
    put("System", "Debug", cp.Browser.EnableDebugLog ? "1" : "0");
}

// Runs last because it fills only what every source left empty and draws conclusions from the
// final values. Called earlier, its fallbacks would be in place before the manifest had its say.
void TPortico::ApplyDerivedValues() {
    TControlParams& cp = ControlParams;
    if (cp.gsFrameCode.empty()) cp.gsFrameCode = "A01";
    // Only ever switches the flag on; another group leaves it as it was.
    if (platform::SameTextAscii(cp.sGroup, "CorvaneClassRoom")) cp.gUserCorvaneClassRoom = true;
    // Tab mode is replaced only while the page control is hidden; every other open mode stays as
    // configured.
    if (cp.FormParam.bHidePageControl && cp.aOpenMode == TOpenState::OSInTAB) cp.aOpenMode = TOpenState::OSInSelf;
    // Naming a mutex is enough to turn its use on; no separate switch is read from the sources.
    if (!cp.CorvaneClassRoomMutex.empty()) cp.gUseMutex = true;
    if (!cp.ico.empty()) {
        ui::Application();  // the icon belongs to the application object
        LoadAppIconFromFile(cp.ico);
    }
    if (cp.version.empty()) cp.version = GetProducrVer();
    if (cp.sGlobalTitle.empty()) cp.sGlobalTitle = "Corvane浏览器";
    if (cp.FormParam.statusInfo.empty()) cp.FormParam.statusInfo = CORVANE_STATUS_INFO;
    cp.bInSubProc = false;
}
