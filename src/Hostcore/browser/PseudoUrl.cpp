/*
 * Carries out commands that arrive in the form of an address and reports whether the address was
 * one. HandlePseudoUrl tries the prefixes in turn; window commands run for any caller, while
 * opening documents, starting programs, writing settings and library calls require `trusted`. A
 * refused command still counts as handled. Apart from the refresh, each command needs the view's
 * root form.
 */
#include "Hostcore/browser/PseudoUrl.h"

#include <exception>

#include "Hostcore/browser/BrowserMessages.h"
#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/browser/UrlLibraryCall.h"
#include "Hostcore/f_pubfuncs.h"
#include "Hostcore/forms/MainForm.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "platform/CommandLineSplit.h"
#include "platform/CodePage.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/Messages.h"
#include "platform/ProgramStart.h"
#include "shared/KeyValueText.h"
#include "shared/LogWriter.h"
#include "shared/UrlForLog.h"

namespace {

constexpr std::size_t kCommandTextLimit = 1000;

bool BeginsWith(const std::string& url, const char* prefix) { return url.rfind(prefix, 0) == 0; }

// Blanks and control characters off both ends.
std::string Trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return std::string(text.substr(b, e - b));
}

// Positions count from 1: From("abcdef", 3) is "cdef", and a position past the end gives "".
std::string From(const std::string& url, std::size_t oneBased) {
    return url.size() >= oneBased ? url.substr(oneBased - 1) : std::string();
}

// Returns true so that the caller can pass it straight on: the address was a command and is used
// up, though nothing was done.
bool Refused(const std::string& url) {
    WriteLogLine("pseudo-URL refused for an untrusted page or frame: " + UrlForLog(url));
    return true;
}

void OpenUrlWithShell(const std::string& url) {
    // The prefix has 16 characters, so position 18 also skips the one separator after it.
    const std::string target = GetKeyValue(From(url, 18), "rkUrl");
    WriteLogLine("Recive corvane://OpeURL ... :" + UrlForLog(target));
    try {
        platform::OpenDocument(target);
    } catch (const std::exception& e) {
        WriteLogLine(std::string("OpeURL: ") + e.what());
    }
}

void StartApp(const std::string& original) {
    // "%20" is the only escape undone here. After the 17-character prefix and one separator,
    // "tool.exe%20-a%20b" becomes the file "tool.exe" with the parameters "-a b".
    const std::string url = ReplaceTextA(original, "%20", " ", false);
    const std::string rest = Trim(From(url, 19));
    const std::size_t blank = rest.find(' ');
    std::string file = rest, parameters;
    if (blank != std::string::npos && blank > 0) {
        file = Trim(std::string_view(rest).substr(0, blank));
        parameters = Trim(std::string_view(rest).substr(blank));
    }
    WriteLogLine("Recive corvane://OpenApp ... :" + file + ":" + parameters);
    try {
        platform::ShellOpen({platform::MapPath(file), platform::SplitCommandLine(parameters), "", true});
    } catch (const std::exception& e) {
        WriteLogLine(std::string("OpenApp: ") + e.what());
    }
}

void SetParams(const std::string& url) {
    // Position 20 follows the 19-character prefix directly, so the separator is still in `rest`.
    // For "/theme?dark", q is 6, the key is "theme" and the value "dark". With q at 0 or 1 the key
    // is empty and WriteUserConfig ignores it.
    const std::string rest = From(url, 20);
    const std::size_t q = rest.find('?');
    if (q == std::string::npos) return;
    WriteUserConfig("SysCofig", q > 1 ? rest.substr(1, q - 1) : std::string(), rest.substr(q + 1));
}

}  // namespace

// Compares without regard to ASCII case, unlike BeginsWith. On a match `url` keeps at most
// kCommandTextLimit bytes after the prefix; otherwise it is left as it was.
bool StripCommandPrefix(std::string& url, const std::string& prefix) {
    if (url.size() < prefix.size() || !platform::SameTextAscii(url.substr(0, prefix.size()), prefix)) return false;
    url = url.substr(prefix.size(), kCommandTextLimit);
    return true;
}

bool HandlePseudoUrl(TMyBrowser& view, const std::string& url, bool trusted) {
    WriteLogLine("Recive... :" + UrlForLog(url));
    std::string rest = url;
    if (StripCommandPrefix(rest, "corvane://refresh")) {
        platform::PostMessage(view.Handle(), WM_LOAD_URL, 200, 200);
        return true;
    }
    TMainForm* root = view.GetRootForm();
    // Without a root form even a known command is reported as not handled.
    if (!root) return false;
    rest = url;
    if (StripCommandPrefix(rest, "corvane://Close")) {
        // In a host-controlled view, closing is passed on as an event, and Max and MoveWindow
        // below are taken without effect.
        if (view.IsHostControlled()) view.SendWindowCloseEvent();
        else view.CloseRootForm();
        return true;
    }
    rest = url;
    if (StripCommandPrefix(rest, "corvane://Min")) {
        root->MinWindow();
        return true;
    }
    rest = url;
    if (StripCommandPrefix(rest, "corvane://Max")) {
        // Works as a toggle: a normal window is maximized, and one in any other state returns to
        // normal.
        if (!view.IsHostControlled())
            root->SetWindowState(root->WindowState() == ui::TWindowState::wsNormal ? ui::TWindowState::wsMaximized
                                                                                   : ui::TWindowState::wsNormal);
        return true;
    }
    rest = url;
    if (StripCommandPrefix(rest, "corvane://MoveWindow")) {
        if (!view.IsHostControlled()) root->MoveWindow();
        return true;
    }
    rest = url;
    if (StripCommandPrefix(rest, "corvane://NewMsgRecive")) {
        WriteLogLine("Recive FLashCefWindow ... :" + rest);
        FlashRootWindow(view);
        return true;
    }
    if (BeginsWith(url, "corvane://OpeURL")) {
        if (!trusted) return Refused(url);
        OpenUrlWithShell(url);
        return true;
    }
    if (BeginsWith(url, "corvane://OpenApp")) {
        if (!trusted) return Refused(url);
        StartApp(url);
        return true;
    }
    if (BeginsWith(url, "corvane://SetParams")) {
        if (!trusted) return Refused(url);
        SetParams(url);
        return true;
    }
    rest = url;
    if (StripCommandPrefix(rest, "corvane://DLL/")) {
        if (!trusted) return Refused(url);
        CallDllFromUrl(view, rest);
        return true;
    }
    return false;
}

std::string UserConfigFileName() {
    // Trailing slashes must go first, or ExtractFilePath would return the folder itself rather
    // than its parent: "/a/Hostcore/" leads to "/a/AppComs/Main/UserConfig.ini".
    std::string hostcore = HostcoreFolder();
    while (hostcore.size() > 1 && hostcore.back() == '/') hostcore.pop_back();
    return platform::ExtractFilePath(hostcore) + "AppComs/Main/UserConfig.ini";
}

// A standard exception while creating the folder or writing is logged and swallowed, so the caller
// does not learn of it. The log names the section and key but not the value.
void WriteUserConfig(const std::string& section, const std::string& key, const std::string& value) {
    if (key.empty()) return;
    const std::string file = UserConfigFileName();
    try {
        platform::ForceDirectories(platform::ExtractFilePath(file));
        platform::IniFile(file).WriteString(section, key, value);
    } catch (const std::exception& e) {
        WriteLogLine("WriteUserConfig " + section + "/" + key + ": " + e.what());
    }
}

void FlashRootWindow(TMyBrowser& view) {
    WriteLogLine("FLashCefWindow 0.");
    TMainForm* root = view.GetRootForm();
    // A window that is already active needs no call for attention.
    if (!root || root->Active()) return;
    WriteLogLine("FLashCefWindow 1.");
    ui::FlashWindow(root->Handle(), true);
    WriteLogLine("FLashCefWindow 2.");
}
