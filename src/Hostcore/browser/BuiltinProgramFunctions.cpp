// Programs a page starts: the sibling browser program beside the framework, and any program or
// document through the shell's "open". Both start with an argument vector, never a command line.
#include "Hostcore/browser/BuiltinArguments.h"
#include "Hostcore/browser/BuiltinFunctions.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/browser/PageCallDispatch.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "platform/CommandLineSplit.h"
#include "platform/FileNames.h"
#include "platform/ProgramStart.h"
#include "shared/LogWriter.h"

using engine::ICefProcessMessage;

namespace {

constexpr int kSwHide = 0;
constexpr int kSwShow = 5;

bool Start(const char* function, const platform::StartRequest& request, bool shell) {
    try {
        if (shell) platform::ShellOpen(request);
        else platform::StartProgram(request);
        return true;
    } catch (const std::exception& e) {
        WriteLogLine(std::string(function) + " 启动失败：" + e.what());
        return false;
    }
}

}  // namespace

void PageOpenRkbrowser(TMyBrowser& view, const ICefProcessMessage& message) {
    TPageArguments args(message);
    bool started = false;
    if (args.Count() >= 2) {
        // The command line "IE <url> show;<extra>" as its three arguments: blanks in the URL
        // or the extra text split nothing.
        std::string show = "show";
        if (args.Count() >= 3) show += ";" + args.Text(3);
        const std::string folder = HostcoreFolder();
        started = Start("OpenRkbrowser",
                        {platform::JoinPath(folder, platform::MapFileName("RkBrowser.exe")),
                         {args.Bool(2) ? "IE" : "CEF", args.Text(1), show}, folder, true},
                        false);
    }
    ReturnSyncResult(view, message, started ? "true" : "false");
}

void PageOpenApp(TMyBrowser& view, const ICefProcessMessage& message) {
    TPageArguments args(message);
    bool started = false;
    if (args.Count() >= 1) {
        std::string path = platform::MapPath(args.Text(1));
        if (!path.empty() && !platform::IsAbsolutePath(path)) {
            const std::string beside = platform::JoinPath(HostcoreFolder(), path);
            if (platform::FileExists(beside)) path = beside;
        }
        platform::StartRequest request{path, {}, platform::ExtractFilePath(path), true};
        if (args.Count() >= 2) request.args = platform::SplitCommandLine(args.Text(2));
        request.shown = (args.Count() >= 3 ? args.Int(3) : kSwShow) != kSwHide;
        started = !path.empty() && path.find('\0') == std::string::npos && Start("OpenApp", request, true);
    }
    ReturnSyncResult(view, message, started ? "true" : "false");
}
