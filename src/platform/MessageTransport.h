#pragma once
// Messages between processes (internal to the window layer): every process that has windows
// listens on its own Unix-domain socket; a receiver thread hears only peers of the same user and
// hands their messages to the target window's thread queue.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "platform/WinTypes.h"

namespace platform::detail {

// Starts the own socket and its receiver thread once per process.
void EnsureTransport();

// The socket address of a process's window socket (abstract name, per user and session).
std::string TransportAddress(std::uint32_t pid);

// The peer check of the receiving side (and of the sender, for the receiver's answer).
bool PeerAllowed(std::uint32_t peerUid, std::uint32_t ownUid);

struct RemoteMessage {
    std::uint32_t pid = 0;  // the receiving process
    HWND hwnd = 0;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::uint64_t copyCode = 0;                    // WM_COPYDATA only
    const std::uint8_t* copyBytes = nullptr;
    std::uint32_t copyLength = 0;
};

// A blocking send with a time-out in milliseconds; the waiting thread keeps serving messages
// sent to its own windows. False with *error on failure.
bool SendRemote(const RemoteMessage& m, std::int64_t timeoutMs, LRESULT* result, MessageError* error);
bool PostRemote(const RemoteMessage& m, MessageError* error);

}  // namespace platform::detail
