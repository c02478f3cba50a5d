/*
 * Reads settings through the framework client and adds a fallback for empty values and an AES text
 * cipher. Both cipher directions ask ConfigValueKey for the key on each call, so a text decrypts
 * only while that setting is the one it was encrypted under. GetDecryptedParam joins reading and
 * decrypting for the product keys.
 */
#include "Deskshell/ProtectedSettings.h"

#include "Deskshell/AES.h"
#include "Deskshell/FrameworkClient.h"

namespace {

constexpr const char* kKeys = "HostKeys";

}  // namespace

std::string HostSetting(const std::string& config, const std::string& section, const std::string& key,
                        const std::string& builtIn) {
    std::string value = FrameworkClient().GetControlParams(config, section, key, builtIn);
    return value.empty() ? builtIn : value;
}

std::string ConfigValueKey() { return HostSetting("DyncConfig", kKeys, "ConfigValueKey", "wr#%!*KXTD527"); }

std::string UrlParamKey() { return HostSetting("DyncConfig", kKeys, "UrlParamKey", "KLOMPAWE"); }

std::string LoginPageUrl() { return FrameworkClient().GetControlParams("DyncConfig", "DyncParams", "LoginUrl", ""); }

std::string DecryptString(const std::string& sValue) {
    // Half a byte is no cipher text (the hex reader would take a lone digit as a byte).
    if (sValue.size() % 2 != 0) return {};
    // The key lookup lies inside the try too, so its failure also gives the empty text.
    try {
        return AesDecryptString(sValue, ConfigValueKey(), 0, 0);
    } catch (const std::exception&) {
        return {};
    }
}

std::string EncryptString(const std::string& sValue) {
    try {
        return AesEncryptString(sValue, ConfigValueKey(), 0, 0);
    } catch (const std::exception&) {
        return {};
    }
}

std::string GetDecryptedParam(const std::string& config, const std::string& section, const std::string& key,
                              const std::string& def) {
    std::string value = FrameworkClient().GetControlParams(config, section, key, def);
    // The default takes the same path as a stored value, so a non-empty def must itself be cipher
    // text.
    return value.empty() ? value : DecryptString(value);
}

std::string GetProductKey() { return GetDecryptedParam("DyncConfig", "DyncParams", "ProductKey", ""); }

std::string GetMsgProductKey() { return GetDecryptedParam("DyncConfig", "MsgCenter", "ProductKey", ""); }
