#pragma once
// Where the frame calls units that are not in the tree yet. Each is one small function, so that
// the unit, once there, is bound in one place.
#include <cstdint>
#include <string>

#include "Hostcore/portico/NameValueList.h"

class TShareMem;

// A shared-memory block with an auto-reset event, not mapped yet. Null until the shared-memory
// unit is in the tree.
TShareMem* MakePorticoShareMem(const char* sShareMemKey);

// The machine id published as "Portico"/"Net"/"Mac". Empty until the helper routines are in the
// tree.
std::string PorticoMachineId();

// Loads the offline cache's index and starts its thread. Does nothing until the offline cache
// is in the tree.
void StartOfflineCache(const std::string& sBufferDir, const std::string& sVerUrl, const TNameValueList& hosts,
                       std::uint32_t iRequestTimeOut);
