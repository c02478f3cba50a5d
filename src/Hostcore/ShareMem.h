#pragma once
// A named shared-memory block of fixed size, with the mutex "LOCK_" + key that serialises its
// writers and the event "EVT_" + key through which the receiver signals its answer.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/NamedEvent.h"
#include "platform/NamedMapping.h"
#include "platform/NamedMutex.h"

class TShareMem {
public:
    static constexpr std::uint32_t kMapSize = 5248080;
    static constexpr std::uint32_t kInfinite = 0xFFFFFFFF;  // a time-out that never ends

    // Creates or opens the mutex (not owned) and the event (not signalled; manual-reset when asked,
    // unless another process created it first). A failed creation leaves that handle empty.
    TShareMem(std::string_view sShareMemKey, bool bManualResetEvent);
    // Releases what this object holds of the mutex and closes everything.
    ~TShareMem();
    TShareMem(const TShareMem&) = delete;
    TShareMem& operator=(const TShareMem&) = delete;

    // Opens the block, creating it zero-filled when no process holds it; True at once when open.
    bool OpenMap();
    void CloseMap();
    void* pData() const { return pSharedata; }
    bool IsCreater() const { return FIsCreater; }
    const std::string& ShareMemName() const { return FshareMemName; }
    static std::uint32_t GetMapSize() { return kMapSize; }

    // True when the mutex was acquired within iTimeOut ms (also from an owner that ended without
    // releasing it). Taking it resets the event, so that an answer that came too late for an
    // earlier exchange is never read as the answer to this one.
    bool LockMap(std::uint32_t iTimeOut);
    void unLockMap();  // harmless when not held

    void SetSyEvent();
    void ReSetSyEvent();
    // True when the event was signalled within iTimeOut ms; False on a time-out and without an event.
    bool WaitEvent(std::uint32_t iTimeOut);

private:
    std::unique_ptr<platform::NamedMapping> hmapping;
    std::unique_ptr<platform::NamedMutex> hmapmutex;
    std::string FshareMemName;
    void* pSharedata = nullptr;
    bool FIsCreater = false;
    std::unique_ptr<platform::NamedEvent> hEvent;

    std::mutex FOpenLock;              // OpenMap and CloseMap from several threads
    std::atomic<int> FLockDepth{0};    // levels of the mutex taken through this object
};
