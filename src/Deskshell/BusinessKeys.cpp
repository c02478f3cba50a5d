/*
 * Reads each cipher key from the host's settings with a built-in default, and falls back to that
 * default again when the stored value is empty.
 */
#include "Deskshell/BusinessKeys.h"

namespace {

std::string Key(IBusinessHost& host, const char* name, const char* builtIn) {
    std::string value = host.GetControlParams("DyncConfig", "HostKeys", name, builtIn);
    return value.empty() ? builtIn : value;
}

}  // namespace

std::string PageCipherKey(IBusinessHost& host) { return Key(host, "PageCipherKey", "qt#%!*vbnm384"); }

std::string EncAKey(IBusinessHost& host) { return Key(host, "EncAKey", "]q/4r7t2-mn:'\"/k"); }
