#pragma once
// The keys of the business ciphers: settings, whose defaults are the keys the pages' peers use.
#include <string>

#include "Deskshell/BusinessHost.h"

// AES-128 key of sys.Enc / sys.Dec (zero-filled to 16 bytes).
std::string PageCipherKey(IBusinessHost& host);
// AES-128 key of app.EncA.
std::string EncAKey(IBusinessHost& host);
// DES key of app.EncUrl.
std::string UrlParamKey(IBusinessHost& host);
