/*
 * Carries the answer of one synchronous page call through a shared memory block. The order is
 * Begin, sending the call, Wait, End; a Begin that opened the block needs its End after a time-out
 * too, or the lock stays taken.
 */
#include "Hostcore/render/SyncReply.h"

#include "Hostcore/SharedCallData.h"
#include "platform/Process.h"

std::string SyncReplyKey() { return "EVT_SyncCallFun_" + std::to_string(platform::CurrentPid()); }

TSyncReply::TSyncReply() : key_(SyncReplyKey()), mem_(key_, false) { mem_.ReSetSyEvent(); }

bool TSyncReply::Begin(std::uint32_t lockWaitMs, bool& opened) {
    opened = false;
    if (!mem_.LockMap(lockWaitMs)) return false;
    opened = mem_.OpenMap();
    if (!opened) {
        // The lock is already given back on this path, so the caller has none to release with End
        // although the answer is true.
        mem_.unLockMap();
        return true;
    }
    mem_.ReSetSyEvent();
    WriteSharedCallText(mem_.pData(), TShareMem::GetMapSize(), "");
    return true;
}

std::optional<std::string> TSyncReply::Wait(std::uint32_t waitMs) {
    if (!mem_.WaitEvent(waitMs)) return std::nullopt;
    return ReadSharedCallText(mem_.pData(), TShareMem::GetMapSize());
}

void TSyncReply::End() { mem_.unLockMap(); }
