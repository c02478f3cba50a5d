/*
 * Answers with nothing: a null block, an empty machine id and calls without effect, so callers
 * must cope with null and empty.
 */
#include "Hostcore/portico/PendingUnits.h"

#include "Hostcore/portico/Portico.h"

TShareMem* MakePorticoShareMem(const char* /*sShareMemKey*/) { return nullptr; }

void TShareMemRelease::operator()(TShareMem* /*mem*/) const {}

std::string PorticoMachineId() { return {}; }

void StartOfflineCache(const std::string& /*sBufferDir*/, const std::string& /*sVerUrl*/,
                       const TNameValueList& /*hosts*/, std::uint32_t /*iRequestTimeOut*/) {}
