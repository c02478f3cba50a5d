#pragma once
// The reply block of this render process's synchronous page calls: "EVT_SyncCallFun_" and the
// process id, shared by every context of the process and serialised by the block's lock.
#include <cstdint>
#include <optional>
#include <string>

#include "Hostcore/ShareMem.h"

inline constexpr std::uint32_t kSyncCallWaitMs = 30000;

// "EVT_SyncCallFun_" + the id of the running process.
std::string SyncReplyKey();

class TSyncReply {
public:
    TSyncReply();
    const std::string& Key() const { return key_; }
    // Takes the lock (false without it), then opens the block; `opened` false = the call goes
    // out as an asynchronous one. With the block open the event is reset and the reply cleared,
    // so that an answer that came after an earlier time-out is never this call's answer.
    bool Begin(std::uint32_t lockWaitMs, bool& opened);
    // The answer, or nothing after the time-out.
    std::optional<std::string> Wait(std::uint32_t waitMs);
    void End();

private:
    std::string key_;
    TShareMem mem_;
};
