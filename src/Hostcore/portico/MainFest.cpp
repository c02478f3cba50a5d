// The manifest: where its text comes from, and how its three passes fill the settings.
#include "Hostcore/configs/ConfigsManage.h"
#include "Hostcore/portico/DynamicParam.h"
#include "Hostcore/portico/Portico.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "platform/CodePage.h"
#include "platform/FileNames.h"
#include "platform/MessageBox.h"
#include "shared/LogWriter.h"
#include "shared/ProcessUtils.h"
#include "shared/TextValues.h"

namespace {

using cvjson::TJson;

constexpr const char* kMainFestError = "MainFest.cfg配置有错误，请检查！";
constexpr std::uint32_t kTopMost = 0x40000;

// Callers rely on this not returning: LoadMainFest dereferences the parsed value right after its
// check. The message box comes first because nothing can be shown once the process has ended.
[[noreturn]] void FailMainFest() {
    platform::ShowMessageBox(kMainFestError, "错误", platform::MB_ICONERROR | kTopMost);
    TerminateSelf();
}

// Only "true", in any letter case, counts; "1" or "yes" gives false.
bool IsTrueText(const TJson& v) { return platform::SameTextAscii(cvjson::AsText(v), "true"); }

// `def` stands in for a text that is no integer. An absent member never gets here, so it keeps its
// field.
std::int32_t TextAsInt(const TJson& v, std::int32_t def) { return TextToInt32(cvjson::AsText(v)).value_or(def); }

std::int32_t AsInt32(const TJson& v) { return static_cast<std::int32_t>(cvjson::AsInteger(v)); }

// Members of an object with lower-cased names; nothing for any other value.
template <typename F>
void ForEachMember(const TJson& object, F apply) {
    // A section of the wrong type, such as a list where an object belongs, is therefore skipped
    // without an error.
    if (!object.is_object()) return;
    // The callback gets the lower-cased name for comparing, so "IndexPage" matches "indexpage",
    // and the original name for storing, where the spelling is kept.
    for (auto it = object.begin(); it != object.end(); ++it) apply(platform::LowerAscii(it.key()), it.key(), *it);
}

// "http://h/app/index.html" -> "http://h/app/version.txt"; "" without a "/" after the first character.
std::string VersionUrlOf(const std::string& url) {
    std::size_t slash = url.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    return url.substr(0, slash + 1) + "version.txt";
}

}  // namespace

// Uses the first source that exists and never merges two: the text held in memory, then
// MainFest.Dat, then MainFest.cfg. A source that exists but cannot be parsed ends the process; it
// does not fall through to the next one.
void TPortico::LoadMainFest() {
    std::string folder = HostcoreFolder();
    WriteLogLine("LoadFromMainFest " + folder);
    try {
        std::optional<TJson> parsed;
        if (!ControlParams.sMainFestContent.empty()) {
            parsed = cvjson::Parse(platform::Utf16ToUtf8(ControlParams.sMainFestContent));
        } else if (platform::FileExists(folder + "MainFest.Dat")) {
            parsed = cvjson::ParseFile(folder + "MainFest.Dat");
        } else if (platform::FileExists(folder + "MainFest.cfg")) {
            parsed = cvjson::ParseFile(folder + "MainFest.cfg");
        } else {
            // No manifest is no error: the settings stay as the INI file and the command line left
            // them, and no macros are replaced in the address.
            return;
        }
        // Valid JSON is not enough: a top-level list such as "[1]" is refused as well.
        if (!parsed || !parsed->is_object()) FailMainFest();
        ParseMainFest(*parsed);
    } catch (const std::exception& e) {
        // The parser's message goes to the log only; the box shows the general text.
        WriteLogLine(std::string(kMainFestError) + e.what());
        FailMainFest();
    } catch (...) {
        WriteLogLine(kMainFestError);
        FailMainFest();
    }
}

// Goes over the members three times, so the order in which the manifest lists them does not
// matter. Macros come first because configuration values refer to them, and configurations second
// because product and area codes may be looked up in them. Merging the passes would make the
// result depend on member order.
void TPortico::ParseMainFest(const TJson& mainFest) {
    TControlParams& cp = ControlParams;

    ForEachMember(mainFest, [&](const std::string& key, const std::string&, const TJson& value) {
        if (key != "macro") return;
        // The list is rebuilt whole, so no macro of an earlier manifest survives.
        FlstMacro.Clear();
        FlstMacro.SetValue("AppDir", ProgramFolderPath());
        ForEachMember(value, [&](const std::string&, const std::string& name, const TJson& v) {
            // Stored as written: unlike the configuration values below, a macro's own text is not
            // expanded here.
            FlstMacro.SetValue(name, cvjson::AsText(v));
        });
    });

    if (!FbEngineSubProcess) {
        ForEachMember(mainFest, [&](const std::string& key, const std::string&, const TJson& value) {
            if (key != "configs") return;
            ForEachMember(value, [&](const std::string&, const std::string& name, const TJson& v) {
                // A configuration that fails to load is logged and the rest go on; the manifest is
                // not rejected for it.
                if (!GetConfigsManage().AppendConfig(name, SetMacroValue(cvjson::AsText(v))))
                    WriteLogLine("配置项" + name + "加载失败！");
            });
        });
    }

    // The version address is derived only if the manifest itself names the index page; an address
    // from the INI file or the command line leaves sVerUrl untouched.
    bool indexPageSet = false;
    ForEachMember(mainFest, [&](const std::string& key, const std::string&, const TJson& v) {
        if (key == "indexpage") {
            cp.surl = SetMacroValue(cvjson::AsText(v));
            indexPageSet = true;
        } else if (key == "popform") {
            cp.PopForm = cvjson::AsText(v);
        } else if (key == "appid") {
            cp.AppID = cvjson::AsText(v);
        } else if (key == "core") {
            // Any text but "CEF", in any letter case, selects IE. The INI file's "Core" is written
            // differently: there "0" selects the engine.
            cp.gIsUseCef = platform::SameTextAscii(cvjson::AsText(v), "CEF");
        } else if (key == "apptitle") {
            cp.sGlobalTitle = SetMacroValue(cvjson::AsText(v));
        } else if (key == "productcode" || key == "areacode") {
            std::string text = cvjson::AsText(v);
            // A comma marks a dynamic parameter: "P01" is taken as it stands, while
            // "app,base,code" is looked up. A failed lookup gives "", which replaces the value of
            // an earlier source.
            if (text.find(',') != std::string::npos) text = GetDynamicParam(text, "", ',');
            (key == "productcode" ? cp.ProductCode : cp.AreaCode) = text;
        } else if (key == "version") {
            cp.version = cvjson::AsText(v);
        } else if (key == "installtype") {
            cp.installType = AsInt32(v);
        } else if (key == "taskbaricomode") {
            cp.iTaskbarICOMode = TextAsInt(v, 1);
        } else if (key == "minformautohide") {
            cp.bMinFormAutoHide = IsTrueText(v);
        } else if (key == "whencloseneedask") {
            cp.bWhenCloseNeedAsk = IsTrueText(v);
        } else if (key == "appicon") {
            cp.ico = SetMacroValue(cvjson::AsText(v));
        } else if (key == "browser") {
            ApplyBrowserSection(v);
        } else if (key == "form") {
            if (!FbEngineSubProcess) ApplyFormSection(v);
        } else if (key == "offlineset") {
            ApplyOfflineSection(v);
        }
    });

    // Set only now, when the area code is final whichever source gave it. The address and the
    // pop-up form are expanded after this line and can use it.
    FlstMacro.SetValue("AreaCode", cp.AreaCode);
    // Also expands an address that came from the INI file or the command line, which the passes
    // above never touched.
    cp.surl = SetMacroValue(cp.surl);
    cp.PopForm = SetMacroValue(cp.PopForm);
    // Derived from the final address, so that no macro reference stays in it.
    if (indexPageSet) cp.sVerUrl = VersionUrlOf(cp.surl);
}

void TPortico::ApplyBrowserSection(const TJson& browser) {
    Tbrowser& b = ControlParams.Browser;
    ForEachMember(browser, [&](const std::string& key, const std::string&, const TJson& v) {
        if (key == "enableprebuffer") {
            b.EnablePreBuffer = cvjson::AsBoolean(v);
        } else if (key == "cache_path") {
            b.cache_path = SetMacroValue(cvjson::AsText(v));
        } else if (key == "proxy_server") {
            b.proxy_server = SetMacroValue(cvjson::AsText(v));
        } else if (key == "enabledebuglog") {
            b.EnableDebugLog = cvjson::AsBoolean(v);
            // Takes effect at once, so log lines written during the rest of the parsing already
            // follow it.
            LogEnabled = b.EnableDebugLog;
        } else if (key == "remote_debugging_port") {
            b.remote_debugging_port = AsInt32(v);
        } else if (key == "popupmenus") {
            // Leaves only the callback for this member; the remaining members are still applied
            // and the menu list stays as it was.
            if (FbEngineSubProcess || !v.is_array()) return;
            // The manifest's list replaces the old one, so an empty array removes all entries.
            ControlParams.lstPopupMenus.clear();
            for (const TJson& entry : v) ControlParams.lstPopupMenus.push_back(cvjson::AsText(entry));
        } else if (key == "autotestcnt") {
            b.AutoTestCnt = AsInt32(v);
        } else if (key == "closedelay") {
            b.CloseDelay = AsInt32(v);
        }
    });
}

void TPortico::ApplyFormSection(const TJson& form) {
    TFormParams& f = ControlParams.FormParam;
    ForEachMember(form, [&](const std::string& key, const std::string&, const TJson& v) {
        if (key == "hidepagecontrol") f.bHidePageControl = IsTrueText(v);
        else if (key == "hidetoolbar") f.bHideToolBar = IsTrueText(v);
        else if (key == "hideactionbutton") f.bHideActionButton = TextAsInt(v, 0);
        else if (key == "openmode") ControlParams.aOpenMode = static_cast<TOpenState>(static_cast<std::uint8_t>(TextAsInt(v, 2)));
        else if (key == "hideheadbar") f.bHideHeadBar = IsTrueText(v);
        else if (key == "hidestatusbar") f.bHideStatusBar = IsTrueText(v);
        else if (key == "statusinfo") f.statusInfo = SetMacroValue(cvjson::AsText(v));
        else if (key == "hideborder") f.bHideBoard = IsTrueText(v);
        else if (key == "fullscreen") f.FullScreen = IsTrueText(v);
        else if (key == "form_width") f.iWidth = TextAsInt(v, 800);
        else if (key == "form_height") f.iHeight = TextAsInt(v, 600);
        else if (key == "fixed") f.bFixed = cvjson::AsBoolean(v);
        else if (key == "min_width") f.iMinWidth = AsInt32(v);
        else if (key == "min_height") f.iMinHeight = AsInt32(v);
        else if (key == "subformfullscreen") f.SubFormFullScreen = IsTrueText(v);
    });
}

void TPortico::ApplyOfflineSection(const TJson& offline) {
    TControlParams& cp = ControlParams;
    ForEachMember(offline, [&](const std::string& key, const std::string&, const TJson& v) {
        if (key == "requesttimeout") {
            cp.iRequestTimeOut = static_cast<std::uint32_t>(cvjson::AsInteger(v));
        } else if (key == "bufferdir") {
            std::string dir = SetMacroValue(cvjson::AsText(v));
            // Handled before the next line, since back() on an empty string is undefined.
            if (dir.empty()) dir = HostcoreFolder() + "DataBuffer/";
            // "D:/buf" becomes "D:/buf/", so file names can be appended directly.
            if (dir.back() != '/') dir += '/';
            cp.BufferDir = dir;
        } else if (key == "hostset") {
            // The hosts of this section replace the earlier list as a whole; they are not added to
            // it.
            FlstOffLineHost.Clear();
            ForEachMember(v, [&](const std::string&, const std::string& name, const TJson& prefix) {
                FlstOffLineHost.SetValue(name, SetMacroValue(cvjson::AsText(prefix)));
            });
        }
    });
}
