/*
 * Turns the text of a library address into a native call and runs the answer as script.
 * CallDllFromUrl splits the text into items, takes the first as library, the second as export and
 * the rest as arguments, and lets LibraryCallPath find the file. Both the export and the library's
 * own release function must be present before anything is called. The answer is copied and
 * released before the script runs.
 */
#include "Hostcore/browser/UrlLibraryCall.h"

#include <dlfcn.h>

#include <exception>
#include <memory>

#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/browser/UrlLibraryAbi.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "platform/CodePage.h"
#include "platform/FileNames.h"
#include "platform/OleString.h"
#include "shared/LogWriter.h"

namespace {

bool Separates(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string Trim(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && Separates(text[b])) ++b;
    while (e > b && Separates(text[e - 1])) --e;
    return text.substr(b, e - b);
}

// "\"a b\"" -> "a b"; a doubled quote inside stands for one.
std::string Dequoted(const std::string& item) {
    // Only an item that starts with a quote is unwrapped; quotes further inside an unquoted item
    // stay. A missing closing quote takes the text to its end.
    if (item.empty() || item.front() != '"') return item;
    std::string out;
    for (std::size_t i = 1; i < item.size(); ++i) {
        if (item[i] != '"') {
            out += item[i];
        } else if (i + 1 < item.size() && item[i + 1] == '"') {
            out += '"';
            ++i;
        } else {
            break;
        }
    }
    return out;
}

// The zero character is refused because dlopen receives a C string and would see only the part
// before it; inside quotes the splitter lets such a character through.
bool IsBareFileName(const std::string& name) {
    return !name.empty() && name.find_first_of(":\\/") == std::string::npos && name.find("..") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The arguments as OLE strings, freed with the list.
struct TOleArgs {
    std::vector<platform::BSTR> items;
    ~TOleArgs() {
        for (platform::BSTR s : items) platform::SysFreeString(s);
    }
};

}  // namespace

// For `a.so/Show/"x y" z` the items are a.so, Show, x y and z: the blank between the quotes is
// kept, the one after them splits. A doubled quote flips `quoted` twice and so leaves it
// unchanged.
std::vector<std::string> SplitLibraryCallItems(const std::string& rest) {
    std::vector<std::string> items;
    std::string current;
    bool quoted = false;
    auto flush = [&] {
        std::string item = Dequoted(Trim(current));
        if (!item.empty()) items.push_back(std::move(item));
        current.clear();
    };
    for (char c : rest) {
        if (c == '/' || (!quoted && Separates(c))) {
            flush();
            continue;
        }
        if (c == '"') quoted = !quoted;
        current += c;
    }
    flush();
    return items;
}

std::string LibraryCallPath(const std::string& name) {
    if (!IsBareFileName(name)) return {};
    const std::string file = platform::MapFileName(name);
    std::string folder = ProgramFolderPath();
    // A relative folder would make the look-up depend on the current directory, so it finds
    // nothing.
    if (!platform::IsAbsolutePath(folder)) return {};
    if (std::string path = platform::JoinPath(folder, file); platform::FileExists(path)) return path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Trailing slashes are removed first, since with "/opt/app/" the path part would be the folder
    // itself instead of the one above it.
    const std::string parent = platform::ExtractFilePath(folder);
    if (parent.empty()) return {};
    if (std::string path = platform::JoinPath(parent, file); platform::FileExists(path)) return path;
    return {};
}

void CallDllFromUrl(TMyBrowser& view, const std::string& rest) {
    const std::vector<std::string> items = SplitLibraryCallItems(rest);
    if (items.size() < 2) return;
    const std::string path = LibraryCallPath(items[0]);
    if (path.empty()) {
        WriteLogLine("DLL: no library " + items[0] + " in the program's folder or above it");
        return;
    }
    // RTLD_NOW makes unresolved symbols fail here, with a text from dlerror, rather than during
    // the call; RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        WriteLogLine("DLL: cannot load " + path + ": " + (why ? why : ""));
        return;
    }
    auto function = reinterpret_cast<TUrlLibraryFunction>(dlsym(handle, items[1].c_str()));
    if (!function) {
        WriteLogLine("DLL: " + path + " has no export " + items[1]);
        return;
    }
    // Without it an answer could not be given back; such a library is not called.
    auto release = reinterpret_cast<TUrlLibraryFree>(dlsym(handle, CORVANE_URL_RESULT_FREE));
    if (!release) {
        WriteLogLine("DLL: " + path + " has no export " CORVANE_URL_RESULT_FREE);
        return;
    }
    // Owns the strings until the function returns, so those already allocated are also freed when
    // a later allocation fails.
    TOleArgs args;
    for (std::size_t i = 2; i < items.size(); ++i) {
        platform::BSTR s = platform::SysAllocString(platform::Utf8ToUtf16(items[i]));
        if (!s) return;
        args.items.push_back(s);
    }
    char16_t* result = nullptr;
    // The second argument is the highest index, not the count: three arguments pass 2, none pass
    // null and -1.
    const bool ok = function(args.items.empty() ? nullptr : args.items.data(),
                             static_cast<std::int32_t>(args.items.size()) - 1, &result) != 0;
    std::string script;
    // A text is released even when the call answered false, so this must stay ahead of the check
    // on `ok`.
    if (result) {
        script = platform::Utf16ToUtf8(std::u16string(result));
        release(result);
    }
    if (!ok || script.empty()) return;
    try {
        view.ExcuteScript(script);
    } catch (const std::exception&) {
    }
}
