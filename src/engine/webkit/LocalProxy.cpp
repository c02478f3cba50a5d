#include "engine/webkit/LocalProxy.h"
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace engine::wk {

struct TLocalProxy::TShared {
    std::string upstreamHost;
    std::uint16_t upstreamPort = 0;
    std::atomic<bool> stopping{false};
};

namespace {

constexpr size_t kMaxHead = 64 * 1024;

bool SplitHostPort(const std::string& text, std::uint16_t defaultPort, std::string& host, std::uint16_t& port) {
    std::string s = text;
    if (auto scheme = s.find("://"); scheme != std::string::npos) s = s.substr(scheme + 3);
    if (auto slash = s.find('/'); slash != std::string::npos) s = s.substr(0, slash);
    port = defaultPort;
    if (!s.empty() && s[0] == '[') {
        auto close = s.find(']');
        if (close == std::string::npos) return false;
        host = s.substr(1, close - 1);
        s = s.substr(close + 1);
        if (s.empty()) return !host.empty();
        if (s[0] != ':') return false;
        s = s.substr(1);
    } else if (auto colon = s.rfind(':'); colon != std::string::npos) {
        host = s.substr(0, colon);
        s = s.substr(colon + 1);
    } else {
        host = s;
        return !host.empty();
    }
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long p = std::stoul(s);
    if (p == 0 || p > 65535) return false;
    port = static_cast<std::uint16_t>(p);
    return !host.empty();
}

int ConnectTo(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    for (addrinfo* a = found; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    return fd;
}

bool WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool WriteAll(int fd, const std::string& s) { return WriteAll(fd, s.data(), s.size()); }

// The request head up to its blank line; what came after it stays in `rest`.
bool ReadHead(int fd, std::string& head, std::string& rest) {
    std::string got;
    char buf[4096];
    for (;;) {
        if (auto end = got.find("\r\n\r\n"); end != std::string::npos) {
            head = got.substr(0, end + 4);
            rest = got.substr(end + 4);
            return true;
        }
        if (got.size() > kMaxHead) return false;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        got.append(buf, static_cast<size_t>(n));
    }
}

// Copies both ways until both sides are done; a side that ends its sending half is passed on.
void Splice(int a, int b, const std::atomic<bool>& stopping) {
    bool aOpen = true, bOpen = true;
    char buf[64 * 1024];
    while ((aOpen || bOpen) && !stopping) {
        pollfd p[2] = {{a, static_cast<short>(aOpen ? POLLIN : 0), 0}, {b, static_cast<short>(bOpen ? POLLIN : 0), 0}};
        int r = poll(p, 2, 500);
        if (r < 0) return;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const int from = i == 0 ? a : b, to = i == 0 ? b : a;
            ssize_t n = recv(from, buf, sizeof buf, 0);
            if (n > 0) {
                if (!WriteAll(to, buf, static_cast<size_t>(n))) return;
                continue;
            }
            if (n < 0) return;
            (i == 0 ? aOpen : bOpen) = false;
            shutdown(to, SHUT_WR);
        }
    }
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
}

// The forwarded head of a plain-http request: origin-form when going directly, proxy headers
// dropped, one request per connection.
std::string ForwardedHead(const std::string& method, const std::string& path, const std::string& version,
                          const std::string& head) {
    std::string out = method + " " + path + " " + version + "\r\n";
    size_t pos = head.find("\r\n") + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == pos || end == std::string::npos) break;
        const std::string line = head.substr(pos, end - pos);
        pos = end + 2;
        const std::string name = Lower(line.substr(0, line.find(':')));
        if (name == "connection" || name == "proxy-connection" || name == "keep-alive" || name == "proxy-authorization")
            continue;
        out += line + "\r\n";
    }
    return out + "Connection: close\r\n\r\n";
}

void Refuse(int fd, const char* status) {
    WriteAll(fd, std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

void Serve(int client, const std::shared_ptr<TLocalProxy::TShared>& shared) {
    std::string head, rest;
    if (!ReadHead(client, head, rest)) return;
    const std::string line = head.substr(0, head.find("\r\n"));
    const size_t s1 = line.find(' '), s2 = line.rfind(' ');
    if (s1 == std::string::npos || s2 == s1) return Refuse(client, "400 Bad Request");
    const std::string method = line.substr(0, s1), target = line.substr(s1 + 1, s2 - s1 - 1),
                      version = line.substr(s2 + 1);
    const bool tunnel = method == "CONNECT";
    std::string host, path = "/";
    std::uint16_t port = 0;
    if (tunnel) {
        if (!SplitHostPort(target, 443, host, port)) return Refuse(client, "400 Bad Request");
    } else {
        if (Lower(target.substr(0, 7)) != "http://") return Refuse(client, "400 Bad Request");
        const size_t slash = target.find('/', 7);
        if (slash != std::string::npos) path = target.substr(slash);
        if (!SplitHostPort(target.substr(0, slash), 80, host, port)) return Refuse(client, "400 Bad Request");
    }
    const bool viaProxy = !shared->upstreamHost.empty();
    int upstream = viaProxy ? ConnectTo(shared->upstreamHost, shared->upstreamPort) : ConnectTo(host, port);
    if (upstream < 0) return Refuse(client, "502 Bad Gateway");
    bool ok;
    if (tunnel && viaProxy)
        ok = WriteAll(upstream, head);  // the upstream proxy answers the CONNECT itself
    else if (tunnel)
        ok = WriteAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
    else
        ok = WriteAll(upstream, ForwardedHead(method, viaProxy ? target : path, version, head));
    if (ok && !rest.empty()) ok = WriteAll(upstream, rest);
    if (ok) Splice(client, upstream, shared->stopping);
    close(upstream);
}

}  // namespace

long LoopbackPeerUid(int fd) {
    sockaddr_in mine{}, peer{};
    socklen_t n = sizeof mine, m = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &n) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &m) != 0 || peer.sin_family != AF_INET)
        return -1;
    // The peer's own socket is listed with its address as the local one and ours as the remote.
    char local[32], remote[32];
    std::snprintf(local, sizeof local, "%08X:%04X", peer.sin_addr.s_addr, ntohs(peer.sin_port));
    std::snprintf(remote, sizeof remote, "%08X:%04X", mine.sin_addr.s_addr, ntohs(mine.sin_port));
    std::ifstream table("/proc/net/tcp");
    std::string text;
    std::getline(table, text);
    while (std::getline(table, text)) {
        char l[64], r[64];
        unsigned st = 0;
        long uid = -1;
        if (std::sscanf(text.c_str(), " %*d: %63s %63s %x %*s %*s %*s %ld", l, r, &st, &uid) != 4) continue;
        if (local == std::string(l) && remote == std::string(r)) return uid;
    }
    return -1;
}

TLocalProxy::TLocalProxy(std::string upstreamProxy) : shared_(std::make_shared<TShared>()) {
    if (!upstreamProxy.empty() && !SplitHostPort(upstreamProxy, 8080, shared_->upstreamHost, shared_->upstreamPort))
        shared_->upstreamHost.clear();
}

TLocalProxy::~TLocalProxy() { Stop(); }

bool TLocalProxy::Start(std::string& error) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
        error = "cannot listen on 127.0.0.1";
        Stop();
        return false;
    }
    port_ = ntohs(a.sin_port);
    const uid_t self = getuid();
    acceptor_ = std::thread([this, self, shared = shared_] {
        for (;;) {
            pollfd p[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (poll(p, 2, -1) < 0) continue;
            if (p[1].revents) return;
            int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            if (LoopbackPeerUid(c) != static_cast<long>(self)) {
                close(c);  // another user's process: not a byte read, not a byte answered
                continue;
            }
            std::thread([c, shared] {
                Serve(c, shared);
                close(c);
            }).detach();
        }
    });
    return true;
}

void TLocalProxy::Stop() {
    shared_->stopping = true;
    if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
    if (acceptor_.joinable()) acceptor_.join();
    for (int* fd : {&listener_, &wake_[0], &wake_[1]})
        if (*fd >= 0) close(*fd), *fd = -1;
}

}  // namespace engine::wk
