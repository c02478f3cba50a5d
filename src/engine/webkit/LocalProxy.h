#pragma once
// The browser side's network proxy on 127.0.0.1. Only processes of this user may use it (the
// owner of each connection's other end is looked up before a byte of it is read). Requests of
// the routed origins are asked of a router first and answered as that origin (https ended here
// with a certificate of this run for the host); what the router does not take goes on to the
// host, its certificate verified. Every other CONNECT becomes a plain tunnel, so the engine
// checks the real host's certificate itself; other plain-http requests are forwarded with
// "Connection: close", one request per connection. Upstream goes through the given proxy server
// when one is set, directly otherwise.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include "engine/webkit/RouteCertificates.h"

namespace engine::wk {

using TProxyHeaders = std::vector<std::pair<std::string, std::string>>;

// A request of a routed origin, as the engine sent it (hop-by-hop headers dropped).
struct TRoutedRequest {
    std::string method, url;  // url: "https://host[:port]/path?query"
    TProxyHeaders headers;
    std::string body;
};

// Where a routed answer goes: its head once, then its body piece by piece. False once the
// engine's connection is gone. The head may be held back to go out with the first piece;
// Flush sends it when the router has to wait for the body.
class IRoutedAnswer {
public:
    virtual ~IRoutedAnswer() = default;
    // length -1: not known beforehand.
    virtual bool Head(int status, const std::string& statusText, const TProxyHeaders& headers, long long length) = 0;
    virtual bool Body(const char* data, size_t size) = 0;
    virtual bool Flush() = 0;
};

// Runs on the proxy's connection thread and may block. False (with nothing written) when no
// handler takes the request: it goes on to the network.
using TRouter = std::function<bool(TRoutedRequest& request, IRoutedAnswer& answer)>;

// Why a host could not be reached.
enum class TUnreachable { kRefused, kNotResolved, kNoRoute, kTimedOut, kOther };

struct TLocalProxyConfig {
    // "host:port" or "http://host:port"; empty = direct.
    std::string upstreamProxy;
    // Origins whose requests the router is asked about: "http(s)://host[:port]" (a path is ignored).
    std::vector<std::string> routedOrigins;
    TRouter router;
    // PEM file of the authorities that verify hosts reached for requests the router leaves; empty
    // = the system's.
    std::string trustFile;
    // Told on the connection's thread, before the engine hears of the failure: `origin` as
    // "scheme://host:port". A plain-http request or a CONNECT whose host cannot be reached is
    // closed unanswered, so the engine sees a failed load rather than a page.
    std::function<void(const std::string& origin, TUnreachable why)> onUnreachable;
};

class TLocalProxy {
public:
    explicit TLocalProxy(std::string upstreamProxy = {});
    explicit TLocalProxy(TLocalProxyConfig config);
    ~TLocalProxy();
    TLocalProxy(const TLocalProxy&) = delete;
    TLocalProxy& operator=(const TLocalProxy&) = delete;

    // Makes the routed hosts' certificates and listens at a port the system picks; false with a
    // reason when it cannot.
    bool Start(std::string& error);
    std::uint16_t Port() const { return port_; }
    void Stop();
    // The certificates of the routed https hosts (made by Start).
    const TRouteCertificates& Certificates() const;
    // The routed https hosts, each once.
    std::vector<std::string> RoutedTlsHosts() const;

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
