/*
 * Answers questions about "Kv3m8.ini" on the removable device by opening a short session with the
 * library found there. A session object loads the library, prepares its context block and selects
 * the device; the caller tests Ready() before it calls the one extra entry it named. The two old
 * values are copied out through a local file and kept per character type, so a later request for a
 * found value opens no session.
 */
#include "Deskshell/WexDeviceLibrary.h"

#include <dlfcn.h>

#include <memory>
#include <vector>

#include "Deskshell/WexAppApiAbi.h"
#include "Deskshell/WexDrives.h"
#include "Deskshell/WexIniValue.h"
#include "platform/FileNames.h"

namespace {

const std::string kKvFile = "Kv3m8.ini";

std::string DeviceLibraryName() { return "Wexhome/" + platform::MapFileName("Zentrove.dll"); }

// One conversation with the device library: loaded, its block made, initialised and the device
// selected; everything is given back when it ends.
template <class TChar>
class TDeviceSession {
public:
    using E = TWexDeviceEntries<TChar>;

    // `entry` names the export that Entry() will later hand out. Each early return leaves ready_
    // false, and since the constructor still completes, the destructor closes whatever was loaded.
    explicit TDeviceSession(const char* entry) {
        const std::string file = FindUDiskApi();
        // A full path keeps dlopen from searching the loader's own directories.
        if (file.empty() || !platform::IsAbsolutePath(file)) return;
        handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) return;
        auto init = reinterpret_cast<typename E::TInit>(dlsym(handle_, "Qmr_Init"));
        auto select = reinterpret_cast<typename E::TSelectDevice>(dlsym(handle_, "Qmr_SelectDevice"));
        free_ = reinterpret_cast<typename E::TFree>(dlsym(handle_, "Qmr_Free"));
        entry_ = dlsym(handle_, entry);
        if (!init || !select || !entry_) return;
        const std::basic_string<TChar> empty;
        if (init(empty.c_str(), context_.data()) != 0) return;
        select(0, context_.data());
        ready_ = true;
    }
    ~TDeviceSession() {
        if (handle_) {
            // The release function is part of the library's code, so it must run before dlclose.
            if (free_) free_(context_.data());
            dlclose(handle_);
        }
    }
    TDeviceSession(const TDeviceSession&) = delete;
    TDeviceSession& operator=(const TDeviceSession&) = delete;

    bool Ready() const { return ready_; }
    template <class F>
    F Entry() const { return reinterpret_cast<F>(entry_); }
    void* Context() { return context_.data(); }

private:
    void* handle_ = nullptr;
    // Untyped address: the F given to Entry() must match the export named in the constructor, as
    // the cast checks nothing.
    void* entry_ = nullptr;
    typename E::TFree free_ = nullptr;
    std::vector<unsigned char> context_ = std::vector<unsigned char>(kWexDeviceContextSize, 0);
    bool ready_ = false;
};

template <class TChar>
struct TDeviceCache {
    std::string oldZoneCode, oldMainAppCpbm;
};

template <class TChar>
TDeviceCache<TChar>& Cache() {
    // One instance per character type, so the values of the two copies stay apart.
    static TDeviceCache<TChar> cache;
    return cache;
}

// Fills both kept values from the device's file when the wanted one is still empty.
template <class TChar>
std::string ReadOld(const std::string& exeFolder, std::string TDeviceCache<TChar>::*wanted) {
    auto& cache = Cache<TChar>();
    // An empty value counts as not found: a key absent from the file makes the next call open the
    // device again.
    if (!(cache.*wanted).empty()) return cache.*wanted;
    TDeviceSession<TChar> session("Qmr_ReadFile");
    if (!session.Ready()) return {};
    // No separator is added, so exeFolder must end with one.
    const std::string copy = exeFolder + kKvFile;
    session.template Entry<typename TWexDeviceEntries<TChar>::TReadFile>()(
        WexText<TChar>(kKvFile).c_str(), WexText<TChar>(copy).c_str(), session.Context());
    std::string value;
    // On failure ReadIniValue puts an error message into value, so it is kept only after a true
    // result.
    if (ReadIniValue(copy, "info", "OldZoneCode", value)) cache.oldZoneCode = value;
    if (ReadIniValue(copy, "info", "OldMainAppCpbm", value)) cache.oldMainAppCpbm = value;
    return cache.*wanted;
}

}  // namespace

std::string FindUDiskApi() {
    const std::string name = DeviceLibraryName();
    const std::string root = WexFirstDriveWith(platform::DriveKind::Removable, name, true);
    return root.empty() ? std::string() : root + name;
}

template <class TChar>
bool UDiskHasKv3m8() {
    TDeviceSession<TChar> session("Qmr_FileIsExist");
    if (!session.Ready()) return false;
    std::uint8_t exists = 0;
    session.template Entry<typename TWexDeviceEntries<TChar>::TFileIsExist>()(WexText<TChar>(kKvFile).c_str(), &exists,
                                                                             session.Context());
    return exists != 0;
}

template <class TChar>
std::string ReadOldZoneCode(const std::string& exeFolder) {
    return ReadOld<TChar>(exeFolder, &TDeviceCache<TChar>::oldZoneCode);
}

template <class TChar>
std::string ReadOldMainAppCpbm(const std::string& exeFolder) {
    return ReadOld<TChar>(exeFolder, &TDeviceCache<TChar>::oldMainAppCpbm);
}

template <class TChar>
void ClearWexDeviceCache() {
    Cache<TChar>() = {};
}

// The template bodies are visible only in this source file, so callers link against these
// instances.
template bool UDiskHasKv3m8<char16_t>();
template bool UDiskHasKv3m8<char>();
template std::string ReadOldZoneCode<char16_t>(const std::string&);
template std::string ReadOldZoneCode<char>(const std::string&);
template std::string ReadOldMainAppCpbm<char16_t>(const std::string&);
template std::string ReadOldMainAppCpbm<char>(const std::string&);
template void ClearWexDeviceCache<char16_t>();
template void ClearWexDeviceCache<char>();
