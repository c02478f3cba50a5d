// The offline resource cache is not in the tree yet; until it is, no cache runs and every
// request goes to the network.
#include "Hostcore/portico/OfflineCache.h"

void StartOfflineCache(const std::string& /*sBufferDir*/, const std::string& /*sVerUrl*/,
                       const TNameValueList& /*hosts*/, std::uint32_t /*iRequestTimeOut*/) {}
