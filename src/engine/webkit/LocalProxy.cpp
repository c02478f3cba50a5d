/*
 * A proxy on the loopback address for the engine's HTTP and HTTPS traffic. The acceptor thread
 * gives each connection a thread that runs Serve, which reads the first head and chooses a path.
 * For a routed origin, ServeRouted ends the TLS itself where there is any and offers each request
 * to the router; what the router leaves goes to the host through ForwardRouted. Other traffic is
 * connected to its host or the upstream proxy and copied by Splice. The connection threads share
 * one TShared, whose routing settings are in place before the acceptor starts.
 */
#include "engine/webkit/LocalProxy.h"
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <cstring>
#include <poll.h>
#include <set>
#include <string_view>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>

namespace engine::wk {

// Held by a shared_ptr in the proxy and in each connection thread. Those threads are detached, so
// this state can outlive the TLocalProxy that made it.
struct TLocalProxy::TShared {
    // Empty means that hosts are connected to directly.
    std::string upstreamHost;
    std::uint16_t upstreamPort = 0;
    // The port is written out even when it is the scheme's default: an https origin Example.com is
    // stored as {"https", "example.com", 443}.
    std::set<std::tuple<std::string, std::string, std::uint16_t>> routed;  // scheme, lower-case host, port
    TRouter router;
    std::string trustFile;
    std::function<void(const std::string&, TUnreachable)> onUnreachable;
    TRouteCertificates certificates;
    SSL_CTX* verifying = nullptr;  // client side towards hosts the router left
    // Fill and Splice look at this at least every 500 ms while they wait for data.
    std::atomic<bool> stopping{false};
    // SSL_CTX_free accepts null, so a proxy that was never started needs no test here.
    ~TShared() { SSL_CTX_free(verifying); }
};

namespace {

// Tested before each further read, so the buffer can pass it by up to one read.
constexpr size_t kMaxHead = 64 * 1024;
// A routed body is held in memory whole, which makes this the bound for one request's body.
constexpr size_t kMaxRoutedBody = 256u * 1024 * 1024;
const std::string kBadRequest = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string kBadGateway = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Folds ASCII letters only and ignores the locale, so host and header names compare the same
// everywhere.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
}

// Takes a host with an optional scheme, port and path, and an IPv6 address in brackets. With
// default port 80, "a.test:8080/x" gives "a.test" and 8080, and "[::1]" gives "::1" and 80. The
// outputs may already have been written to when it returns false.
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
    // At most five digits get through, so stoul cannot throw; 70000 passes this test and is
    // refused by the range check below.
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long p = std::stoul(s);
    if (p == 0 || p > 65535) return false;
    port = static_cast<std::uint16_t>(p);
    return !host.empty();
}

// Tries the addresses in the order getaddrinfo lists them and returns the first socket that
// connects, or -1. When several fail, `why` is taken from the last connect that did.
int ConnectTo(const std::string& host, std::uint16_t port, TUnreachable* why = nullptr) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        if (why) *why = TUnreachable::kNotResolved;
        return -1;
    }
    int fd = -1, error = 0;
    for (addrinfo* a = found; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        // Saved before close, which may change errno.
        error = errno;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd < 0 && why)
        *why = error == ECONNREFUSED ? TUnreachable::kRefused
             : error == ETIMEDOUT    ? TUnreachable::kTimedOut
             : (error == ENETUNREACH || error == EHOSTUNREACH) ? TUnreachable::kNoRoute
                                                               : TUnreachable::kOther;
    return fd;
}

bool WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE for the whole process.
        ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool WriteAll(int fd, const std::string& s) { return WriteAll(fd, s.data(), s.size()); }

// One side of a connection, plain or TLS, with what has been read but not used yet.
class TStream {
public:
    // The descriptor is borrowed: whoever opened it closes it, and only after the stream is gone.
    TStream(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}
    ~TStream() {
        if (ssl_) {
            // Sends the TLS closing alert, which needs the descriptor still open.
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
    }
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    bool AcceptTls(SSL_CTX* ctx) {
        ssl_ = SSL_new(ctx);
        if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1) return false;
        SSL_set_mode(ssl_, SSL_MODE_AUTO_RETRY);
        // What came after the CONNECT head is the start of the handshake.
        if (!buffer.empty()) return false;
        // OpenSSL reads from the socket itself and would not see bytes already in `buffer`, so the
        // handshake starts only when that is empty.
        return SSL_accept(ssl_) == 1;
    }
    // Verifies the peer's chain and that it names `host`.
    bool ConnectTls(SSL_CTX* ctx, const std::string& host) {
        ssl_ = SSL_new(ctx);
        if (!ssl_ || SSL_set_fd(ssl_, fd_) != 1) return false;
        SSL_set_mode(ssl_, SSL_MODE_AUTO_RETRY);
        unsigned char ip[16];
        // A literal address is matched against the certificate's IP entries and sent without SNI,
        // which carries host names only.
        const bool address = inet_pton(AF_INET, host.c_str(), ip) == 1 || inet_pton(AF_INET6, host.c_str(), ip) == 1;
        if (!address) SSL_set_tlsext_host_name(ssl_, host.c_str());
        if ((address ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str()) : SSL_set1_host(ssl_, host.c_str())) != 1)
            return false;
        SSL_set_verify(ssl_, SSL_VERIFY_PEER, nullptr);
        return SSL_connect(ssl_) == 1 && SSL_get_verify_result(ssl_) == X509_V_OK;
    }

    // Reads more into `buffer`; false at the end, on an error or when the proxy stops.
    bool Fill() {
        // Bytes OpenSSL has already decrypted do not make the socket readable, so polling with
        // some pending could wait for data that is already here.
        if (!ssl_ || SSL_pending(ssl_) == 0) {
            for (;;) {
                if (stopping_) return false;
                pollfd p{fd_, POLLIN, 0};
                // The half-second limit exists so that `stopping` is looked at again on an idle
                // connection.
                const int r = poll(&p, 1, 500);
                if (r < 0) return false;
                if (r > 0) break;
            }
        }
        char buf[64 * 1024];
        const long n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        buffer.append(buf, static_cast<size_t>(n));
        return true;
    }
    bool Write(const char* data, size_t n) {
        if (!ssl_) return WriteAll(fd_, data, n);
        while (n > 0) {
            // SSL_write takes its length as an int, so larger data goes out in steps of at most 1
            // GiB.
            const int w = SSL_write(ssl_, data, static_cast<int>(std::min<size_t>(n, 1 << 30)));
            if (w <= 0) return false;
            data += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }
    bool Write(const std::string& s) { return Write(s.data(), s.size()); }

    // A head up to its blank line, taken out of the buffer.
    bool ReadHead(std::string& head) {
        for (;;) {
            if (auto end = buffer.find("\r\n\r\n"); end != std::string::npos) {
                // The blank line stays part of the head, and what follows stays in the buffer for
                // ReadBody, the next request or Splice.
                head = buffer.substr(0, end + 4);
                buffer.erase(0, end + 4);
                return true;
            }
            if (buffer.size() > kMaxHead || !Fill()) return false;
        }
    }
    bool ReadLine(std::string& line) {
        for (;;) {
            if (auto end = buffer.find("\r\n"); end != std::string::npos) {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                return true;
            }
            if (buffer.size() > kMaxHead || !Fill()) return false;
        }
    }
    bool ReadExact(size_t n, std::string& out) {
        while (buffer.size() < n)
            if (!Fill()) return false;
        // Appends rather than assigns; ReadBody counts on this to join chunks into one body.
        out.append(buffer, 0, n);
        buffer.erase(0, n);
        return true;
    }

    int Fd() const { return fd_; }
    std::string buffer;

private:
    int fd_;
    SSL* ssl_ = nullptr;
    // Refers into TShared, so a stream must not outlive the shared state.
    const std::atomic<bool>& stopping_;
};

// Copies both ways until both sides are done; a side that ends its sending half is passed on.
void Splice(int a, int b, const std::atomic<bool>& stopping) {
    // Each flag says whether that side may still send; the loop goes on until both have finished.
    bool aOpen = true, bOpen = true;
    char buf[64 * 1024];
    while ((aOpen || bOpen) && !stopping) {
        pollfd p[2] = {{a, static_cast<short>(aOpen ? POLLIN : 0), 0}, {b, static_cast<short>(bOpen ? POLLIN : 0), 0}};
        int r = poll(p, 2, 500);
        if (r < 0) return;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const int from = i == 0 ? a : b, to = i == 0 ? b : a;
            // Works on the raw descriptors, so a tunnel's TLS bytes pass through still encrypted.
            ssize_t n = recv(from, buf, sizeof buf, 0);
            if (n > 0) {
                if (!WriteAll(to, buf, static_cast<size_t>(n))) return;
                continue;
            }
            if (n < 0) return;
            (i == 0 ? aOpen : bOpen) = false;
            // Only the sending half is closed: an engine that has finished its request can still
            // receive the answer from the other direction.
            shutdown(to, SHUT_WR);
        }
    }
}

// These headers describe a single connection and its framing. They are kept from the router and
// taken out of a handler's answer, because each side of the proxy frames its own messages.
bool HopByHop(const std::string& lowerName) {
    return lowerName == "connection" || lowerName == "proxy-connection" || lowerName == "keep-alive" ||
           lowerName == "proxy-authorization" || lowerName == "transfer-encoding" || lowerName == "te" ||
           lowerName == "upgrade";
}

struct TRequestHead {
    std::string method, target, version;
    TProxyHeaders headers;  // in order, as sent
};

// Expects a head as ReadHead returns it, blank line included. "GET /a HTTP/1.1" splits at its
// first and last space into method, target and version; a first line with fewer than two spaces is
// refused, as is a header without a colon.
bool ParseHead(const std::string& head, TRequestHead& out) {
    const std::string line = head.substr(0, head.find("\r\n"));
    const size_t s1 = line.find(' '), s2 = line.rfind(' ');
    if (s1 == std::string::npos || s2 == s1) return false;
    out.method = line.substr(0, s1);
    out.target = line.substr(s1 + 1, s2 - s1 - 1);
    out.version = line.substr(s2 + 1);
    out.headers.clear();
    size_t pos = head.find("\r\n") + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == pos || end == std::string::npos) break;
        const std::string h = head.substr(pos, end - pos);
        pos = end + 2;
        const size_t colon = h.find(':');
        if (colon == std::string::npos) return false;
        size_t v = colon + 1;
        while (v < h.size() && (h[v] == ' ' || h[v] == '\t')) ++v;
        out.headers.emplace_back(h.substr(0, colon), h.substr(v));
    }
    return true;
}

std::string HeaderOf(const TProxyHeaders& headers, const std::string& lowerName) {
    // The first header of that name wins; an absent one and an empty one look the same to the
    // caller.
    for (const auto& [k, v] : headers)
        if (Lower(k) == lowerName) return v;
    return {};
}

// The head of a request sent on with "Connection: close": the engine's headers less the proxy's.
std::string ForwardedHead(const std::string& method, const std::string& path, const std::string& version,
                          const TProxyHeaders& headers) {
    // Transfer-Encoding is kept here, unlike in HopByHop: Serve passes an unrouted body on exactly
    // as it was framed. Routed requests arrive with it already removed.
    std::string out = method + " " + path + " " + version + "\r\n";
    for (const auto& [k, v] : headers) {
        const std::string n = Lower(k);
        if (n != "connection" && n != "proxy-connection" && n != "keep-alive" && n != "proxy-authorization")
            out += k + ": " + v + "\r\n";
    }
    // Splice does not read heads, so a second request on the same connection would reach the same
    // host unexamined. Asking for a close has the next request come in on a new connection.
    return out + "Connection: close\r\n\r\n";
}

// The body the head announces, chunked or counted.
bool ReadBody(TStream& in, const TProxyHeaders& headers, std::string& body) {
    // Chunked framing takes precedence over a Content-Length sent along with it.
    if (Lower(HeaderOf(headers, "transfer-encoding")).find("chunked") != std::string::npos) {
        for (;;) {
            std::string line;
            if (!in.ReadLine(line)) return false;
            // Parsing stops at the first character that is not hexadecimal, so a chunk extension
            // is ignored: "1a;x=1" means 26 bytes.
            const unsigned long long size = std::strtoull(line.c_str(), nullptr, 16);
            // The size is tested alone first, so that the sum in the second test cannot overflow.
            if (size > kMaxRoutedBody || body.size() + size > kMaxRoutedBody) return false;
            if (size == 0) {
                while (in.ReadLine(line) && !line.empty()) {}  // trailers
                return true;
            }
            // The extra ReadLine takes the line end that follows the chunk's data.
            if (!in.ReadExact(static_cast<size_t>(size), body) || !in.ReadLine(line)) return false;
        }
    }
    const std::string length = HeaderOf(headers, "content-length");
    // With neither header the request has no body, and what follows in the buffer is the next
    // request.
    if (length.empty()) return true;
    // Twelve digits fit easily, so stoull cannot throw; the real limit is applied to the number
    // below.
    if (length.find_first_not_of("0123456789") != std::string::npos || length.size() > 12) return false;
    const unsigned long long n = std::stoull(length);
    return n <= kMaxRoutedBody && in.ReadExact(static_cast<size_t>(n), body);
}

// A routed answer written back on the engine's connection: counted when its length is known,
// chunked otherwise. Small pieces go out in one write with their framing (and the first with the
// head): one TLS record and one segment, so the engine wakes once for them.
class TAnswerWriter : public IRoutedAnswer {
public:
    TAnswerWriter(TStream& out, bool headRequest) : out_(out), headRequest_(headRequest) {}

    // Builds the head but sends nothing: it waits in `held_` for the first body piece, Flush or
    // Finish. A second call is refused. A negative `length` means that the length is unknown.
    bool Head(int status, const std::string& statusText, const TProxyHeaders& headers, long long length) override {
        if (started_) return false;
        started_ = true;
        // HTTP gives these answers no body, so bytes sent after their head would be read as the
        // start of the next answer.
        noBody_ = headRequest_ || status == 204 || status == 304 || (status >= 100 && status < 200);
        length_ = length;
        chunked_ = !noBody_ && length < 0;
        held_ = "HTTP/1.1 " + std::to_string(status) + " " + (statusText.empty() ? "OK" : statusText) + "\r\n";
        for (const auto& [k, v] : headers) {
            const std::string n = Lower(k);
            // A handler's own framing headers are dropped, since the writer decides on the framing
            // itself.
            if (HopByHop(n) || n == "content-length") continue;
            held_ += k + ": " + v + "\r\n";
        }
        // Length -1 gives a chunked answer and 120 gives "Content-Length: 120". An answer to HEAD
        // also names its 120 bytes, though none follow.
        if (chunked_) held_ += "Transfer-Encoding: chunked\r\n";
        else if (length >= 0 && (!noBody_ || headRequest_)) held_ += "Content-Length: " + std::to_string(length) + "\r\n";
        held_ += "\r\n";
        return true;
    }
    bool Body(const char* data, size_t size) override {
        if (!ok_ || !started_) return false;
        // An empty piece must not be written, because a chunk of size zero ends a chunked answer.
        if (noBody_ || size == 0) return true;
        // Bytes past the announced length are cut off, or the engine would take them for the next
        // answer: with length 10 and 8 sent, a piece of 5 shrinks to 2.
        if (length_ >= 0 && sent_ + static_cast<long long>(size) > length_) size = static_cast<size_t>(length_ - sent_);
        sent_ += static_cast<long long>(size);
        if (!chunked_) return Send({}, data, size, {});
        char line[32];
        // Chunk sizes are hexadecimal: 4096 bytes are announced as "1000".
        std::snprintf(line, sizeof line, "%zx\r\n", size);
        return Send(line, data, size, "\r\n");
    }
    // Lets a handler send the head before it has body data; without this it would wait for the
    // first piece.
    bool Flush() override {
        if (!ok_) return false;
        if (held_.empty()) return true;
        ok_ = out_.Write(held_);
        held_.clear();
        return ok_;
    }
    bool Started() const { return started_; }
    // True when the connection can carry the next request.
    bool Finish() {
        if (!ok_) return false;
        // The zero chunk ends the answer; if no body piece was written, it leaves together with
        // the held head.
        if (chunked_) return Send("0\r\n\r\n", "", 0, {});
        // A handler that ended short: the engine must see a cut answer, not a whole one.
        return Flush() && (noBody_ || length_ < 0 || sent_ == length_);
    }

private:
    static constexpr size_t kJoinLimit = 16 * 1024;  // a TLS record's payload

    // What is held, then `before`, the data and `after`.
    bool Send(std::string_view before, const char* data, size_t size, std::string_view after) {
        // A 300-byte head with a 4096-byte chunk leaves in one write, while a 64 KiB piece exceeds
        // the limit and is written separately, which avoids copying it.
        held_.append(before);
        if (held_.size() + size + after.size() <= kJoinLimit) {
            held_.append(data, size).append(after);
            ok_ = out_.Write(held_);
        } else {
            ok_ = out_.Write(held_) && out_.Write(data, size) && out_.Write(after.data(), after.size());
        }
        held_.clear();
        return ok_;
    }

    TStream& out_;
    bool headRequest_;
    // `ok_` starts true and turns false at the first failed write; after that Body, Flush and
    // Finish all refuse.
    bool started_ = false, ok_ = true, noBody_ = false, chunked_ = false;
    long long length_ = -1, sent_ = 0;
    std::string held_;
};

// Reports the host in the form RememberUnreachable expects as its key: scheme, lower-case host and
// a port that is written even when it is the default. An IPv6 host gets its brackets back, so
// "::1" with port 443 ends as "[::1]:443". An exception from the callback is dropped, since one
// leaving a detached thread would end the process.
void Unreachable(const TLocalProxy::TShared& shared, const std::string& scheme, const std::string& host, std::uint16_t port,
                 TUnreachable why) {
    if (!shared.onUnreachable) return;
    const std::string authority = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    try {
        shared.onUnreachable(scheme + "://" + Lower(authority) + ":" + std::to_string(port), why);
    } catch (...) {
    }
}

bool IsRouted(const TLocalProxy::TShared& shared, const std::string& scheme, const std::string& host, std::uint16_t port) {
    return shared.routed.count({scheme, Lower(host), port}) > 0;
}

// A connection to the host, through the upstream proxy when there is one (a CONNECT for TLS,
// absolute-form requests for plain http); -1 when it cannot be had.
int ConnectUpstream(const TLocalProxy::TShared& shared, const std::string& host, std::uint16_t port, bool tls) {
    if (shared.upstreamHost.empty()) {
        TUnreachable why = TUnreachable::kOther;
        const int fd = ConnectTo(host, port, &why);
        if (fd < 0) Unreachable(shared, tls ? "https" : "http", host, port, why);
        return fd;
    }
    // A failure here concerns the upstream proxy and not the host, so nothing is reported as
    // unreachable.
    int fd = ConnectTo(shared.upstreamHost, shared.upstreamPort);
    if (fd < 0 || !tls) return fd;
    const std::string authority = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
    // Borrowed just to read the proxy's reply. It has no TLS state, so its destructor leaves the
    // descriptor alone. In TLS the client speaks first, so no host bytes are expected behind the
    // reply.
    TStream s(fd, shared.stopping);
    std::string head;
    if (!s.Write("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n") || !s.ReadHead(head) ||
        (head.compare(0, 12, "HTTP/1.1 200") != 0 && head.compare(0, 12, "HTTP/1.0 200") != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

// A routed request no handler took: sent to the host itself (verified when https), its answer
// relayed to the end. The engine's connection closes after it.
void ForwardRouted(TStream& client, const TLocalProxy::TShared& shared, bool tls, const std::string& host,
                   std::uint16_t port, const TRequestHead& req, const TRoutedRequest& routed, const std::string& path) {
    const std::string& url = routed.url;
    const std::string& body = routed.body;
    int fd = ConnectUpstream(shared, host, port, tls);
    if (fd < 0) return;  // closed unanswered, as an unreachable host
    {
        // The inner block ends this stream before the descriptor is closed, so that its TLS
        // closing alert can still be sent.
        TStream upstream(fd, shared.stopping);
        // A host whose certificate does not verify is sent no request; the engine gets a 502
        // instead.
        if (tls && !upstream.ConnectTls(shared.verifying, host)) {
            client.Write(kBadGateway);
        } else {
            // The router's headers (what it keeps for itself taken out); the body was read whole
            // and goes on counted.
            TProxyHeaders headers = routed.headers;
            // An empty body still gets "Content-Length: 0" if the request had named a length, so a
            // POST without content stays well formed.
            if (!body.empty() || !HeaderOf(req.headers, "content-length").empty())
                headers.emplace_back("Content-Length", std::to_string(body.size()));
            // An upstream proxy needs the whole URL to find the host of a plain request. With TLS
            // the tunnel already leads to the host, so the path is enough.
            const bool viaProxy = !tls && !shared.upstreamHost.empty();
            if (upstream.Write(ForwardedHead(req.method, viaProxy ? url : path, req.version, headers)) && upstream.Write(body)) {
                // The answer is not parsed: the forwarded head asks for a close, so the end of the
                // connection marks the end of the answer. For the same reason the engine's
                // connection cannot carry another request.
                while (upstream.Fill()) {
                    if (!client.Write(upstream.buffer)) break;
                    upstream.buffer.clear();
                }
            }
        }
    }
    close(fd);
}

// Requests of a routed origin on one connection of the engine, one after another, until the
// engine closes it, a request goes elsewhere or an answer cannot be carried on.
void ServeRouted(TStream& client, const TLocalProxy::TShared& shared, bool tls, std::string host, std::uint16_t port,
                 std::string head) {
    for (;;) {
        // For plain http Serve has already taken the first head out of the buffer and passes it
        // in. After a TLS handshake, and for later requests, it is read here.
        if (head.empty() && !client.ReadHead(head)) return;
        TRequestHead req;
        if (!ParseHead(head, req)) return (void)client.Write(kBadRequest);
        head.clear();
        std::string url = req.target, path = req.target;
        bool routedHere = true;
        if (!tls) {
            if (Lower(req.target.substr(0, 7)) != "http://") return (void)client.Write(kBadRequest);
            // The search starts behind the seven characters of the scheme. A target naming
            // a.test:8080/x gives host "a.test", port 8080 and path "/x"; without a slash the path
            // is "/".
            const size_t slash = req.target.find('/', 7);
            path = slash == std::string::npos ? "/" : req.target.substr(slash);
            if (!SplitHostPort(req.target.substr(0, slash), 80, host, port)) return (void)client.Write(kBadRequest);
            // A plain proxy connection may carry the next request to another host.
            routedHere = IsRouted(shared, "http", host, port);
        } else {
            // Inside the tunnel the engine speaks to the host itself, so a target has to be a
            // path.
            if (path.empty() || path[0] != '/') return (void)client.Write(kBadRequest);
            const std::string authority = host.find(':') != std::string::npos ? "[" + host + "]" : host;
            // The default port is left out, so the router sees the URL as it is usually written;
            // 8443, for example, is kept.
            url = "https://" + authority + (port == 443 ? "" : ":" + std::to_string(port)) + path;
        }
        std::string body;
        // Reading the whole body also places the buffer at the start of the next request, whether
        // or not the router looks at the body.
        if (!ReadBody(client, req.headers, body))
            return (void)client.Write(kBadRequest);
        TRoutedRequest routed{req.method, url, {}, body};
        for (const auto& h : req.headers) {
            const std::string n = Lower(h.first);
            // The body is passed on whole and without framing, so the headers that described its
            // framing are left out.
            if (!HopByHop(n) && n != "content-length") routed.headers.push_back(h);
        }
        // A new writer for each request, because it keeps the state of a single answer.
        TAnswerWriter answer(client, req.method == "HEAD");
        bool taken = false;
        if (shared.router && routedHere) {
            try {
                taken = shared.router(routed, answer);
            } catch (...) {
                // Once the handler has begun an answer the request can no longer be sent to the
                // host, so it counts as taken; before that, forwarding is still possible.
                taken = answer.Started();
            }
        }
        // Also the way out for a request to an unrouted host on a plain connection. Returning ends
        // the connection, as ForwardRouted's answer has no other end mark that the proxy follows.
        if (!taken) return ForwardRouted(client, shared, tls, host, port, req, routed, path);
        // Taken but not answered: the handler failed the request; closed unanswered, the engine
        // sees a failed load rather than a page.
        if (!answer.Started()) return;
        // False after a failed write or an answer shorter than announced; closing the connection
        // is how the engine learns of it.
        if (!answer.Finish()) return;
        // HTTP/1.1 connections stay open unless told otherwise, so the loop goes on for the next
        // request.
        if (Lower(HeaderOf(req.headers, "connection")) == "close" || req.version == "HTTP/1.0") return;
    }
}

// Handles one engine connection from its first head on. A CONNECT asks for a tunnel, normally for
// https; other methods must name a full http URL. Malformed input is answered with a 400, an
// unreachable host by closing without an answer.
void Serve(TStream& client, const std::shared_ptr<TLocalProxy::TShared>& shared) {
    std::string head;
    if (!client.ReadHead(head)) return;
    TRequestHead req;
    if (!ParseHead(head, req)) return (void)client.Write(kBadRequest);
    const bool tunnel = req.method == "CONNECT";
    std::string host, path = "/";
    std::uint16_t port = 0;
    if (tunnel) {
        if (!SplitHostPort(req.target, 443, host, port)) return (void)client.Write(kBadRequest);
        if (IsRouted(*shared, "https", host, port)) {
            SSL_CTX* ctx = shared->certificates.ServerContext(Lower(host));
            // The 200 is sent in plain text because the engine starts its handshake only after
            // reading it. The context is fetched first, so a host without one is never told that
            // the tunnel stands.
            if (!ctx || !WriteAll(client.Fd(), "HTTP/1.1 200 Connection established\r\n\r\n") || !client.AcceptTls(ctx)) return;
            return ServeRouted(client, *shared, true, Lower(host), port, {});
        }
    } else {
        if (Lower(req.target.substr(0, 7)) != "http://") return (void)client.Write(kBadRequest);
        const size_t slash = req.target.find('/', 7);
        if (slash != std::string::npos) path = req.target.substr(slash);
        if (!SplitHostPort(req.target.substr(0, slash), 80, host, port)) return (void)client.Write(kBadRequest);
        // The head has already left the buffer and has to be handed over, or the request would be
        // lost.
        if (IsRouted(*shared, "http", host, port)) return ServeRouted(client, *shared, false, host, port, head);
    }
    const bool viaProxy = !shared->upstreamHost.empty();
    TUnreachable why = TUnreachable::kOther;
    int upstream = viaProxy ? ConnectTo(shared->upstreamHost, shared->upstreamPort) : ConnectTo(host, port, &why);
    if (upstream < 0) {
        if (!viaProxy) Unreachable(*shared, tunnel ? "https" : "http", host, port, why);
        // Left unanswered, a plain request or a tunnel fails in the engine as an unreachable host
        // would; a 502 answer to a CONNECT would be shown as the page.
        return;
    }
    // With an upstream proxy a CONNECT is passed on unchanged; without one it is answered here. A
    // plain request gets a rewritten head: the full URL for a proxy, but for the host itself only
    // the path, such as "GET /x HTTP/1.1".
    bool ok;
    if (tunnel && viaProxy)
        ok = WriteAll(upstream, head);  // the upstream proxy answers the CONNECT itself
    else if (tunnel)
        ok = WriteAll(client.Fd(), "HTTP/1.1 200 Connection established\r\n\r\n");
    else
        ok = WriteAll(upstream, ForwardedHead(req.method, viaProxy ? req.target : path, req.version, req.headers));
    // Bytes read along with the head, such as the start of a body, must go first, since Splice
    // reads only from the sockets.
    if (ok && !client.buffer.empty()) ok = WriteAll(upstream, client.buffer);
    if (ok) Splice(client.Fd(), upstream, shared->stopping);
    close(upstream);
}

}  // namespace

// Finds the user id of the process at the other end of a loopback connection by looking up its
// socket in the kernel's TCP table. Gives -1 when the peer is not IPv4 or no line matches, which
// equals no real user id in the acceptor's comparison.
long LoopbackPeerUid(int fd) {
    sockaddr_in mine{}, peer{};
    socklen_t n = sizeof mine, m = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &n) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &m) != 0 || peer.sin_family != AF_INET)
        return -1;
    // The peer's own socket is listed with its address as the local one and ours as the remote.
    char local[32], remote[32];
    // The kernel prints the address as a raw 32-bit number but the port in host order: loopback
    // port 8080 reads "0100007F:1F90" on a little-endian machine.
    std::snprintf(local, sizeof local, "%08X:%04X", peer.sin_addr.s_addr, ntohs(peer.sin_port));
    std::snprintf(remote, sizeof remote, "%08X:%04X", mine.sin_addr.s_addr, ntohs(mine.sin_port));
    std::ifstream table("/proc/net/tcp");
    std::string text;
    // Skips the line with the column titles.
    std::getline(table, text);
    while (std::getline(table, text)) {
        char l[64], r[64];
        unsigned st = 0;
        long uid = -1;
        // Reads the two addresses, the state and the user id, passing over the queue, timer and
        // retransmit columns. Lines that do not give all four are skipped.
        if (std::sscanf(text.c_str(), " %*d: %63s %63s %x %*s %*s %*s %ld", l, r, &st, &uid) != 4) continue;
        if (local == std::string(l) && remote == std::string(r)) return uid;
    }
    return -1;
}

TLocalProxy::TLocalProxy(std::string upstreamProxy) : TLocalProxy(TLocalProxyConfig{std::move(upstreamProxy), {}, {}, {}}) {}

TLocalProxy::TLocalProxy(TLocalProxyConfig config) : shared_(std::make_shared<TShared>()) {
    // An upstream without a port gets 8080. One that cannot be split leaves the host empty, which
    // means direct connections.
    if (!config.upstreamProxy.empty() &&
        !SplitHostPort(config.upstreamProxy, 8080, shared_->upstreamHost, shared_->upstreamPort))
        shared_->upstreamHost.clear();
    for (const auto& origin : config.routedOrigins) {
        const std::string scheme = Lower(origin.substr(0, origin.find("://")));
        // Entries without a scheme, or with one other than http and https, are left out.
        if (origin.find("://") == std::string::npos || (scheme != "http" && scheme != "https")) continue;
        std::string host;
        std::uint16_t port = 0;
        if (SplitHostPort(origin, scheme == "https" ? 443 : 80, host, port)) shared_->routed.insert({scheme, Lower(host), port});
    }
    shared_->router = std::move(config.router);
    shared_->trustFile = std::move(config.trustFile);
    shared_->onUnreachable = std::move(config.onUnreachable);
}

TLocalProxy::~TLocalProxy() { Stop(); }

const TRouteCertificates& TLocalProxy::Certificates() const { return shared_->certificates; }

std::vector<std::string> TLocalProxy::RoutedTlsHosts() const {
    // A certificate is made per host, not per port, so a host routed on 443 and 8443 appears once.
    std::set<std::string> hosts;
    for (const auto& [scheme, host, port] : shared_->routed)
        if (scheme == "https") hosts.insert(host);
    return {hosts.begin(), hosts.end()};
}

bool TLocalProxy::Start(std::string& error) {
    // Done first, so that a connection never finds a routed host whose certificate is still being
    // made.
    if (!shared_->certificates.Make(RoutedTlsHosts(), error)) return false;
    shared_->verifying = SSL_CTX_new(TLS_client_method());
    // Read before the proxy serves: loaded on a thread of their own, the authorities could still be
    // loading when a short-lived process ends, under the library's exit clean-up.
    if (!shared_->verifying ||
        (shared_->trustFile.empty() ? SSL_CTX_set_default_verify_paths(shared_->verifying)
                                    : SSL_CTX_load_verify_locations(shared_->verifying, shared_->trustFile.c_str(), nullptr)) != 1) {
        error = "cannot load the authorities that verify hosts";
        return false;
    }
    SSL_CTX_set_min_proto_version(shared_->verifying, TLS1_2_VERSION);
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one, and getsockname reads it back into the
    // same structure.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
        error = "cannot listen on 127.0.0.1";
        // Closes whichever of the descriptors had been opened before the failure.
        Stop();
        return false;
    }
    port_ = ntohs(a.sin_port);
    const uid_t self = getuid();
    // `this` is used for the listener and the pipe only by this thread, which Stop joins before
    // closing them. The connection threads capture just the shared state, as they may outlive the
    // proxy object.
    acceptor_ = std::thread([this, self, shared = shared_] {
        for (;;) {
            pollfd p[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (poll(p, 2, -1) < 0) continue;
            // Stop has written to the pipe; without it the poll, which has no timeout, would sleep
            // until the next connection.
            if (p[1].revents) return;
            int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            if (LoopbackPeerUid(c) != static_cast<long>(self)) {
                close(c);  // another user's process: not a byte read, not a byte answered
                continue;
            }
            // Answers are written as head and body pieces: none may wait for the engine's ack.
            const int one = 1;
            setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // Detached, so one slow connection holds up neither the acceptor nor Stop; it ends by
            // itself once it sees `stopping`.
            std::thread([c, shared] {
                {
                    // Lives in its own block so that it is destroyed, TLS alert included, before
                    // the descriptor is closed.
                    TStream client(c, shared->stopping);
                    Serve(client, shared);
                }
                close(c);
            }).detach();
        }
    });
    return true;
}

// The order matters: the flag makes connection threads wind down, the byte wakes the acceptor, and
// the descriptors are closed only after the join, since the acceptor polls them until then. A
// second call, such as the destructor's after an explicit Stop, finds nothing to join and the
// descriptors at -1.
void TLocalProxy::Stop() {
    shared_->stopping = true;
    if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
    if (acceptor_.joinable()) acceptor_.join();
    for (int* fd : {&listener_, &wake_[0], &wake_[1]})
        if (*fd >= 0) close(*fd), *fd = -1;
}

}  // namespace engine::wk
