#pragma once
// The actions of the namespace "sys": string encryption for pages.
#include <string>

#include "Deskshell/BusinessHost.h"
#include "shared/CallContextInf.h"

class TSys {
public:
    explicit TSys(IBusinessHost& host) : FHost(host) {}

    std::string InitEnvironment(IAppContext* context) { return {}; }
    // Parameter 0 as upper-case hex cipher text; empty without a parameter or on any error.
    std::string EncryptStr(IAppContext* context);
    // The inverse; empty for text that is not a cipher text of this key.
    std::string DecryptStr(IAppContext* context);

private:
    IBusinessHost& FHost;
};
