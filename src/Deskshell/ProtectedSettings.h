#pragma once
// The host's settings: plain ones through the framework's configurations, protected ones stored
// encrypted, and the keys of its ciphers (settings whose defaults are the values its peers use).
#include <string>

// The framework's value, or `builtIn` when the framework has none (or an empty one).
std::string HostSetting(const std::string& config, const std::string& section, const std::string& key,
                        const std::string& builtIn);

// The key of the stored configuration values (13 printable characters).
std::string ConfigValueKey();
// The key of the encrypted URL parameters (8 upper-case letters).
std::string UrlParamKey();
// The address of the login page shown by "OpenLogin"; empty: no login form.
std::string LoginPageUrl();

// The AES string cipher over ConfigValueKey (clear length prefix, zero padding, upper-case hex).
// DecryptString answers the empty text for anything that does not decrypt.
std::string DecryptString(const std::string& sValue);
std::string EncryptString(const std::string& sValue);

// GetControlParams, decrypted when not empty.
std::string GetDecryptedParam(const std::string& config, const std::string& section, const std::string& key,
                              const std::string& def);
std::string GetProductKey();     // "DyncConfig"/"DyncParams"/"ProductKey"
std::string GetMsgProductKey();  // "DyncConfig"/"MsgCenter"/"ProductKey"
