#pragma once
// Certificates for the hosts the browser side answers itself, made when the engine starts: an
// authority of this run whose key never leaves memory, and one leaf per host signed by it. The
// engine is told to accept each leaf for its own host only.
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace engine::wk {

class TRouteCertificates {
public:
    TRouteCertificates();
    ~TRouteCertificates();
    TRouteCertificates(const TRouteCertificates&) = delete;
    TRouteCertificates& operator=(const TRouteCertificates&) = delete;

    // A leaf for each host (a name or an IPv4/IPv6 address); false with a reason when OpenSSL fails.
    bool Make(const std::vector<std::string>& hosts, std::string& error);
    // PEM of the host's leaf; "" for a host not made.
    std::string LeafPem(const std::string& host) const;
    // PEM of this run's authority (for a peer that should trust every leaf, as tests do).
    std::string AuthorityPem() const;
    // A server context presenting the host's leaf; null for a host not made. Owned here.
    SSL_CTX* ServerContext(const std::string& host) const;

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

}  // namespace engine::wk
