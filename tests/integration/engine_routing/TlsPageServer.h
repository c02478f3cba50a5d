#pragma once
// An https server on 127.0.0.1 for the engine's tests: every connection is taken until the server
// goes (the engine may try more than once), answered with one page when its handshake succeeds,
// and what each connection did is kept.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace enginetest {

class TTlsPageServer {
public:
    // Presents the certificate of `context` (not owned; it outlives the server).
    TTlsPageServer(SSL_CTX* context, std::string html);
    ~TTlsPageServer();
    TTlsPageServer(const TTlsPageServer&) = delete;
    TTlsPageServer& operator=(const TTlsPageServer&) = delete;

    bool Listening() const { return listenFd_ >= 0; }
    std::uint16_t Port() const { return port_; }

    struct TConnection {
        bool clientHello = false;  // the first byte was a TLS handshake record
        bool handshakeDone = false;
        bool fromThisProcess = false;  // the other end is a socket of this process
        std::string requestLine;
    };
    std::vector<TConnection> Connections() const;

private:
    void Serve(int conn);

    SSL_CTX* context_;
    std::string html_;
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<int> current_{-1};
    mutable std::mutex lock_;
    std::vector<TConnection> seen_;
    std::thread acceptor_;
};

// Whether the other end of a connection on 127.0.0.1 is a socket this process holds.
bool PeerIsInThisProcess(int fd);

}  // namespace enginetest
