/*
 * Wraps a named memory block, mutex and event for exchanges between processes. The sender opens
 * the block, takes the lock, writes and waits for the event that the receiver sets. Taking the
 * lock clears the event, so it must come before the request is handed over. A mutex or event that
 * could not be created is logged, and the methods that need it then answer false or do nothing.
 */
#include "Hostcore/ShareMem.h"

#include "platform/Error.h"
#include "shared/LogWriter.h"

namespace {

std::int64_t WaitTime(std::uint32_t iTimeOut) {
    // The infinite value needs its own case: merely widened to 64 bits, 0xFFFFFFFF would be a
    // finite wait of about 49.7 days.
    return iTimeOut == TShareMem::kInfinite ? platform::kWaitInfinite : static_cast<std::int64_t>(iTimeOut);
}

}  // namespace

TShareMem::TShareMem(std::string_view sShareMemKey, bool bManualResetEvent) : FshareMemName(sShareMemKey) {
    try {
        hmapmutex = std::make_unique<platform::NamedMutex>("LOCK_" + FshareMemName);
    } catch (const ECorvane& e) {
        WriteLogLine("TShareMem " + FshareMemName + ": " + e.what());
    }
    try {
        hEvent = std::make_unique<platform::NamedEvent>("EVT_" + FshareMemName, bManualResetEvent);
    } catch (const ECorvane& e) {
        WriteLogLine("TShareMem " + FshareMemName + ": " + e.what());
    }
}

TShareMem::~TShareMem() {
    while (hmapmutex && FLockDepth > 0 && hmapmutex->Unlock()) --FLockDepth;
    CloseMap();
}

bool TShareMem::OpenMap() {
    std::lock_guard<std::mutex> guard(FOpenLock);
    if (pSharedata) return true;
    try {
        hmapping = std::make_unique<platform::NamedMapping>(FshareMemName, GetMapSize());
    } catch (const ECorvane& e) {
        WriteLogLine("TShareMem " + FshareMemName + ": " + e.what());
        return false;
    }
    pSharedata = hmapping->Data();  // a new block is zero-filled already
    FIsCreater = hmapping->Created();
    return true;
}

void TShareMem::CloseMap() {
    std::lock_guard<std::mutex> guard(FOpenLock);
    // The pointer leads into the mapping, so it is cleared first; one fetched earlier through
    // pData() must not be used after this.
    pSharedata = nullptr;
    hmapping.reset();
}

bool TShareMem::LockMap(std::uint32_t iTimeOut) {
    if (!hmapmutex) return false;
    platform::WaitResult r = hmapmutex->Lock(WaitTime(iTimeOut));
    // An abandoned mutex is owned now too, but the block may hold what its former owner had only
    // half written.
    if (r != platform::WaitResult::Signaled && r != platform::WaitResult::Abandoned) return false;
    // Only a lock taken at depth 0 resets the event; a nested one would otherwise wipe out an
    // answer that has already arrived.
    if (FLockDepth++ == 0) ReSetSyEvent();
    return true;
}

void TShareMem::unLockMap() {
    if (hmapmutex && hmapmutex->Unlock() && FLockDepth > 0) --FLockDepth;
}

void TShareMem::SetSyEvent() {
    if (hEvent) hEvent->Set();
}

void TShareMem::ReSetSyEvent() {
    if (hEvent) hEvent->Reset();
}

bool TShareMem::WaitEvent(std::uint32_t iTimeOut) {
    return hEvent && hEvent->Wait(WaitTime(iTimeOut)) == platform::WaitResult::Signaled;
}
