// The command line of a framework process: (engine), (engine, "PreRun") or (engine, start URL,
// parameter string); the parameter string is a key/value text of settings.
#include "Hostcore/portico/Portico.h"
#include "platform/CodePage.h"
#include "platform/CommandLine.h"
#include "platform/Process.h"
#include "shared/KeyValueText.h"
#include "shared/LogWriter.h"
#include "shared/TextValues.h"
#include "shared/UrlForLog.h"

namespace {

// A key whose value is empty or absent changes nothing.
struct TParamReader {
    // Only a reference: the settings string must outlive the reader and stay unchanged while keys
    // are read.
    const std::string& params;

    // Returns whether the field was replaced; Bool and Int build on this to leave their fields
    // alone for an absent key.
    bool Text(const char* key, std::string& field) const {
        std::string value = GetKeyValueA(params, key);
        if (value.empty()) return false;
        field = value;
        return true;
    }
    void Bool(const char* key, bool def, bool& field) const {
        std::string value;
        // `def` applies only to a text that is present but cannot be read as a boolean, not to an
        // absent key.
        if (Text(key, value)) field = TextToBoolean(value).value_or(def);
    }
    // The number is cast to the field's type, so 258 read into a byte becomes 2.
    template <typename T>
    void Int(const char* key, std::int32_t def, T& field) const {
        std::string value;
        if (Text(key, value)) field = static_cast<T>(TextToInt32(value).value_or(def));
    }
};

}  // namespace

void TPortico::ParseCommandLine() {
    TControlParams& cp = ControlParams;
    TFormParams& fp = cp.FormParam;
    std::vector<std::string> args = platform::ProcessArguments();
    std::string pid = std::to_string(platform::CurrentPid());
    WriteLogLine("进程创建  = " + pid + " ParamCount=" + std::to_string(args.size()));
    WriteLogLine(UrlForLog("进程创建 Params --: " + platform::ProcessCommandLine()));

    // args[0] is the engine, not the program's path. The two-argument form is read in
    // LoadSettings; with any other count the engine chosen so far stays.
    if (args.size() == 1) cp.gIsUseCef = args[0] != "IE";
    if (args.size() == 3) {
        cp.gIsUseCef = args[0] != "IE";
        cp.surl = ReplaceTextA(args[1], "%20", " ", true);
        cp.sparams = args[2];
        cp.bOpenAlony = true;
    }
    if (!args.empty() && !cp.gIsUseCef)
        WriteLogLine("CurrentProcessId = " + pid + " 当前以IE浏览器模式运行！");

    // Without the three-argument form the string is still empty from ApplyDefaults, so the reads
    // below change nothing.
    TParamReader p{cp.sparams};
    p.Text("Title", cp.sGlobalTitle);
    p.Bool("HidePageControl", false, fp.bHidePageControl);
    p.Bool("HideToolBar", false, fp.bHideToolBar);
    p.Bool("HideBoard", false, fp.bHideBoard);
    p.Int("HideActionButton", 0, fp.bHideActionButton);
    // The enum passes through a byte that starts with the current mode, so an absent key writes
    // the same mode back.
    std::uint8_t openMode = static_cast<std::uint8_t>(cp.aOpenMode);
    p.Int("OpenMode", 2, openMode);
    cp.aOpenMode = static_cast<TOpenState>(openMode);
    p.Int("HideWebBoarder", 0, fp.gHideWebBoard);
    // Absent keys keep the INI's values, as every other key does.
    p.Bool("HideHeadBar", true, fp.bHideHeadBar);
    p.Bool("HideStatusBar", true, fp.bHideStatusBar);
    p.Text("productCode", cp.ProductCode);
    p.Bool("FullScreen", false, fp.FullScreen);
    p.Text("ICO", cp.ico);
    p.Text("AreaCode", cp.AreaCode);
    p.Text("Version", cp.version);
    p.Text("statusInfo", fp.statusInfo);
    p.Text("framecode", cp.gsFrameCode);
    p.Text("group", cp.sGroup);
    p.Text("CorvaneClassRoomMutex", cp.CorvaneClassRoomMutex);
    std::string needShow;
    // Any text other than "false", in any letter case, shows the window; "0" does too.
    if (p.Text("NeedShow", needShow)) cp.bNeedShow = !platform::SameTextAscii(needShow, "false");
}
