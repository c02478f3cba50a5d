// The store of "SecureProtocols": waits for the registry file store.
#include "public/base/Http/SecureProtocols.h"

std::unique_ptr<ISecureProtocolsStore> MakeSecureProtocolsStore() { return nullptr; }
