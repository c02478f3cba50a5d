#include "Deskshell/BusinessKeys.h"

namespace {

constexpr const char* kKeyConfig = "StaticConfig";
constexpr const char* kKeySection = "CipherKeys";

}  // namespace

std::string PageCipherKey(IBusinessHost& host) {
    return host.GetControlParams(kKeyConfig, kKeySection, "PageCipherKey", "qt#%!*vbnm384");
}

std::string EncAKey(IBusinessHost& host) {
    return host.GetControlParams(kKeyConfig, kKeySection, "EncAKey", "]q/4r7t2-mn:'\"/k");
}

std::string UrlParamKey(IBusinessHost& host) {
    return host.GetControlParams(kKeyConfig, kKeySection, "UrlParamKey", "KLOMPAWE");
}
