#pragma once
// Sockets on 127.0.0.1 for tests that run their own peers.
#include <cstdint>

namespace testnet {

// A TCP socket listening on 127.0.0.1 at a port the system picks (written to `port`); -1 when it
// cannot listen.
int ListenOnLoopback(int backlog, std::uint16_t& port);

// A port on 127.0.0.1 that nobody listens on (taken and given back at once).
std::uint16_t UnusedLoopbackPort();

}  // namespace testnet
