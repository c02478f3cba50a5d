#pragma once
// The frame's call into the offline resource cache.
#include <cstdint>
#include <string>

#include "Hostcore/portico/NameValueList.h"

// Loads the cache's index for the offline hosts and starts the cache's thread.
void StartOfflineCache(const std::string& sBufferDir, const std::string& sVerUrl, const TNameValueList& hosts,
                       std::uint32_t iRequestTimeOut);
