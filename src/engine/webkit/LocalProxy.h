#pragma once
// The browser side's network proxy on 127.0.0.1. Only processes of this user may use it (the
// owner of each connection's other end is looked up before a byte of it is read). A CONNECT
// becomes a plain tunnel, so the engine checks the real host's certificate itself; a plain-http
// request is forwarded with "Connection: close", one request per connection. Upstream goes
// through the given proxy server when one is set, directly otherwise.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace engine::wk {

class TLocalProxy {
public:
    // upstreamProxy: "host:port" or "http://host:port"; empty = direct.
    explicit TLocalProxy(std::string upstreamProxy = {});
    ~TLocalProxy();
    TLocalProxy(const TLocalProxy&) = delete;
    TLocalProxy& operator=(const TLocalProxy&) = delete;

    // Listens at a port the system picks; false with a reason when it cannot.
    bool Start(std::string& error);
    std::uint16_t Port() const { return port_; }
    void Stop();

    struct TShared;

private:
    std::shared_ptr<TShared> shared_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread acceptor_;
};

// The user id owning the other end of a connected loopback TCP socket; -1 when unknown.
long LoopbackPeerUid(int fd);

}  // namespace engine::wk
