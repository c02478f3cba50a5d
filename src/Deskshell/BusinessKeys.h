#pragma once
// The keys of the page ciphers: settings beside the host's other keys, whose defaults are the
// keys the pages' peers use. An empty setting counts as none.
#include <string>

#include "Deskshell/BusinessHost.h"

// AES-128 key of sys.Enc / sys.Dec (zero-filled to 16 bytes).
std::string PageCipherKey(IBusinessHost& host);
// AES-128 key of app.EncA.
std::string EncAKey(IBusinessHost& host);
