#include "shared/ProcessUtils.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/AppIcon.h"
#include "platform/CodePage.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"
#include "platform/Process.h"

std::string GetModuleFolder() {
    return platform::ModuleFolderOf(reinterpret_cast<const void*>(&GetModuleFolder));
}

std::string GetProcessModulePath(std::uint32_t processId) { return platform::ProcessExecutablePath(processId, 260); }

bool TerminateSelf() { platform::TerminateSelf(); }

bool LoadAppIconFromFile(const std::string& fileName) {
    if (fileName.size() <= 2 || !platform::HasAppIconLoader()) return false;
    std::string file = fileName;
    if (!platform::FileExists(file) && file[1] != ':') {
        // The parent of the program's folder: /a/b/host -> /a/
        std::string folder = platform::ProgramFolder();
        if (!folder.empty()) folder.pop_back();
        file = platform::JoinPath(platform::ExtractFilePath(folder), file);
    }
    if (!platform::FileExists(file)) return false;
    return platform::LoadAppIcon(file);
}

namespace {

struct LanguageName {
    const char* prefix;
    const char* name;
};

// Names as the system's own language table gives them, for the locales this system meets.
constexpr LanguageName kLanguages[] = {
    {"zh_CN", "中文(简体，中国)"},
    {"zh_SG", "中文(简体，新加坡)"},
    {"zh_TW", "中文(繁體，台灣)"},
    {"zh_HK", "中文(繁體，香港特別行政區)"},
    {"zh", "中文"},
    {"en_US", "English (United States)"},
    {"en_GB", "English (United Kingdom)"},
    {"en", "English"},
};

}  // namespace

std::string GetSystemLanguageName() {
    const char* locale = nullptr;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) { locale = v; break; }
    }
    std::string loc = locale ? locale : "en_US";
    for (const auto& l : kLanguages)
        if (loc.rfind(l.prefix, 0) == 0) return l.name;
    return platform::Utf8Cut(loc.substr(0, loc.find('.')), 200);
}
