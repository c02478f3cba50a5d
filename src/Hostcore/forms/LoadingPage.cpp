/*
 * Produces a temporary HTML page from a template and cleans such pages up again. WriteLoadingPage
 * encodes the target URL, puts it into the template's text and stores the result under a
 * time-stamped name; RemoveLoadingPages later finds the pages by that name pattern alone, so the
 * two must agree on it.
 */
#include "Hostcore/forms/LoadingPage.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Hostcore/portico/Portico.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"

namespace fs = std::filesystem;

std::string EncodeUrlForLoadingPage(const std::string& url) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : url) {
        // The unsigned type matters: as signed values, UTF-8 bytes would be negative and count as
        // control characters. "%" passes unchanged, so existing escapes are not encoded twice; a
        // blank becomes "%20".
        if (c < 0x20 || c == 0x7F || c == ' ' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' ||
            c == '`') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

// Searches a lower-case copy but cuts from the original, which works because ASCII lowering keeps
// every offset. Inserted text is not searched again. `what` must not be empty, or the position
// would never advance.
std::string ReplaceAllNoCase(const std::string& text, const std::string& what, const std::string& with) {
    const std::string lower = platform::LowerAscii(text), key = platform::LowerAscii(what);
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = lower.find(key, pos)) != std::string::npos; pos = hit + key.size())
        out += text.substr(pos, hit - pos) + with;
    return out + text.substr(pos);
}

// Local time as 17 digits down to the millisecond, which keeps pages written at different moments
// apart.
std::string StampNow() {
    const auto now = platform::GetClock().Now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

}  // namespace

std::string WriteLoadingPage(const std::string& url) {
    if (!GetPortico().ControlParams.gUserCorvaneClassRoom) return {};
    const std::string folder = HostcoreFolder();
    std::ifstream in(folder + "Loading.html", std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    const std::string temp = folder + "Temp/";
    std::error_code ec;
    fs::create_directories(temp, ec);
    const std::string page = temp + "Loading_" + StampNow() + ".html";
    platform::WriteFileAtomic(page, ReplaceAllNoCase(text.str(), "#targetURL#", EncodeUrlForLoadingPage(url)));
    // The picture is copied only when it is not there yet, so later pages share it.
    if (!fs::exists(temp + "loading.gif") && fs::exists(folder + "loading.gif"))
        fs::copy_file(folder + "loading.gif", temp + "loading.gif", ec);
    return page;
}

void RemoveLoadingPages() {
    const std::string temp = HostcoreFolder() + "Temp/";
    std::error_code ec;
    // With the error code, a missing "Temp" gives an empty loop instead of an exception.
    for (const auto& e : fs::directory_iterator(temp, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("Loading_", 0) == 0 && e.path().extension() == ".html") fs::remove(e.path(), ec);
    }
    fs::remove(temp + "loading.gif", ec);
}
