/*
 * Derives the single-instance settings from the manifest text and the command line, and takes the
 * named lock that tells a first start from a later one. The id, the lock name and the wait time
 * are read through one tolerant reader that yields an empty text for anything unusable, so each
 * caller applies its own fallback.
 */
#include "Deskshell/InstanceIdentity.h"

#include <openssl/evp.h>

#include <algorithm>

#include "Deskshell/DigestHex.h"
#include "platform/DebugOutput.h"
#include "shared/TextValues.h"
#include "shared/json/Json.h"

namespace {

// Integers come back as text: an AppID of 42 gives "42". A fraction, a boolean or an object counts
// as missing.
std::string ManifestText(const std::string& manifestJson, const char* key) {
    if (manifestJson.empty()) return {};
    std::optional<cvjson::TJson> manifest = cvjson::Parse(manifestJson);
    if (!manifest || !manifest->is_object()) return {};
    const cvjson::TJson* member = cvjson::FindMember(*manifest, key);
    if (!member) return {};
    if (member->is_string()) return member->get<std::string>();
    if (member->is_number_integer()) return std::to_string(member->get<long long>());
    return {};
}

}  // namespace

bool RunModeQvzRequested(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(), [](std::string a) {
        std::transform(a.begin(), a.end(), a.begin(), [](unsigned char c) { return std::tolower(c); });
        return a.find("runmode=qvz") != std::string::npos;
    });
}

std::string AppIdOf(const std::string& manifestJson, const std::string& programFolder) {
    std::string id = ManifestText(manifestJson, "AppID");
    return id.empty() ? programFolder : id;
}

std::string InstanceNameOf(const std::string& manifestJson, const std::string& programFolder) {
    std::string id = ManifestText(manifestJson, "AppID");
    if (!id.empty()) return id;
    return "Deskshell." + DigestHex(EVP_sha256(), programFolder, false);
}

int InstanceWaitMsOf(const std::string& manifestJson) {
    // 2500 and "2500" both give 2500, while 0 and -5 fall back to 10000.
    std::optional<std::int32_t> ms = TextToInt32(ManifestText(manifestJson, "InstanceWait"));
    return ms && *ms > 0 ? *ms : 10000;
}

std::unique_ptr<platform::NamedMutex> TryTakeInstanceLock(const std::string& name, bool& first) {
    try {
        auto lock = std::make_unique<platform::NamedMutex>(name);
        first = lock->Created();
        if (!first) lock.reset();
        return lock;
    } catch (const std::exception& e) {
        platform::OutputDebugString(std::string("instance lock: ") + e.what());
        // Here nullptr comes with first true, so a caller must decide by first and not by the
        // pointer.
        first = true;
        return nullptr;
    }
}
