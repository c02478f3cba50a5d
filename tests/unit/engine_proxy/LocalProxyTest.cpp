// The browser side's local proxy against real peers on 127.0.0.1: tunnels pass bytes untouched,
// plain http is forwarded one request per connection, an upstream proxy is used when set, a
// process of another user gets nothing, and routed origins are answered by the router over TLS
// with this run's certificate, what it leaves going on to the host verified.
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include "engine/webkit/LocalProxy.h"
#include "Loopback.h"

using engine::wk::IRoutedAnswer;
using engine::wk::TLocalProxy;
using engine::wk::TLocalProxyConfig;
using engine::wk::TRouteCertificates;
using engine::wk::TRoutedRequest;

namespace {

// Collects bytes until recv returns 0 or an error, so it comes back when the other end closes the
// connection. A caller that expects a whole answer therefore also checks that the proxy closes; a
// connection left open would block the test here.
std::string ReadAll(int fd) {
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<size_t>(n));
    return got;
}

// Gives a connected IPv4 loopback socket, which the caller must close, or -1 with the descriptor
// already released.
int Dial(std::uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A void function because ASSERT_EQ returns from the function it stands in; on failure it leaves
// this helper while the calling test runs on. A short send counts as a failure, and MSG_NOSIGNAL
// turns a write to a closed connection into an error instead of a SIGPIPE that would kill the test
// program.
void Send(int fd, const std::string& s) { ASSERT_EQ(send(fd, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size())); }

// One connection: reads until `until` has arrived, answers, closes; keeps what it received.
class TPeer {
public:
    // Listening starts before the thread does, so `port` can be used as soon as the constructor
    // returns. The thread is started in the body and not in an initializer because it uses
    // `received`, which is declared after `thread_` and so is constructed later.
    TPeer(std::string until, std::string answer) {
        fd_ = testnet::ListenOnLoopback(1, port);
        thread_ = std::thread([this, until, answer] {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char buf[4096];
            // The whole of `received` is searched after each read, so a mark split over two reads
            // is still found. If the sender closes early the loop ends and the answer is sent all
            // the same; a test sees the missing bytes through Received().
            while (received.find(until) == std::string::npos) {
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                received.append(buf, static_cast<size_t>(n));
            }
            send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(c);
        });
    }
    // Shutting down the listening socket wakes a thread still waiting in accept, so the join
    // cannot hang when nobody connected. The descriptor is closed after the join, because the
    // thread may use it until then.
    ~TPeer() {
        shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    // The join makes reading `received` free of a race, and it waits for the one connection to be
    // served: call it after a request was sent through, or it blocks. Repeated calls are fine,
    // since a joined thread is no longer joinable.
    std::string Received() {
        if (thread_.joinable()) thread_.join();
        return received;
    }
    std::uint16_t port = 0;

private:
    int fd_ = -1;
    std::thread thread_;
    std::string received;
};

TEST(LocalProxy, TunnelPassesBytesUntouchedBothWays) {
    // Bytes that look like a request head must not be read as one inside a tunnel.
    const std::string inside = std::string("\x16\x03\x01\0\r\n\r\nGET / HTTP/1.1\r\n\r\n", 24) + "end";
    // The peer waits for "end", the last bytes of `inside`, so it answers once everything sent
    // through the tunnel has come out at its side.
    TPeer server("end", "reply\r\n\r\n\x00\x01");
    TLocalProxy proxy;
    std::string error;
    ASSERT_TRUE(proxy.Start(error)) << error;
    int c = Dial(proxy.Port());
    ASSERT_GE(c, 0);
    // The CONNECT head and the first tunnel bytes leave in one send, so the proxy may read them
    // together. It has to pass on what follows the blank line instead of dropping it with the
    // head.
    Send(c, "CONNECT 127.0.0.1:" + std::to_string(server.port) + " HTTP/1.1\r\nHost: x\r\n\r\n" + inside);
    // Closes the sending half alone. The proxy must still carry the reply back after the client
    // has finished sending.
    shutdown(c, SHUT_WR);
    const std::string got = ReadAll(c);
    close(c);
    EXPECT_EQ(got, "HTTP/1.1 200 Connection established\r\n\r\nreply\r\n\r\n");
    EXPECT_EQ(server.Received(), inside);
}

TEST(LocalProxy, PlainHttpIsForwardedInOriginFormOneRequestPerConnection) {
    // The mark includes the body, so the peer does not answer on the blank line alone and a body
    // that is not forwarded shows up in the comparison.
    TPeer server("\r\n\r\nbody", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    TLocalProxy proxy;
    std::string error;
    ASSERT_TRUE(proxy.Start(error)) << error;
    int c = Dial(proxy.Port());
    // The request goes in with an absolute URL and two connection headers. What the server must
    // see is the path with its query, the Host as sent and not as in the URL, neither of the two
    // headers, and a Connection: close added after the remaining ones.
    Send(c, "POST http://127.0.0.1:" + std::to_string(server.port) +
                "/a/b?c=1 HTTP/1.1\r\nHost: h\r\nProxy-Connection: keep-alive\r\nConnection: keep-alive\r\n"
                "Cookie: k=v\r\nContent-Length: 4\r\n\r\nbody");
    // The client asked for keep-alive, yet ReadAll needs the end of the connection, so the proxy
    // has to close after the single answer.
    EXPECT_EQ(ReadAll(c), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    close(c);
    EXPECT_EQ(server.Received(),
              "POST /a/b?c=1 HTTP/1.1\r\nHost: h\r\nCookie: k=v\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody");
}

// With an upstream proxy set, CONNECT is handed on unchanged and is not answered with a 200 of the
// local proxy's own. Plain http keeps its absolute URL, which the next proxy needs to find the
// host; just the connection headers are replaced.
TEST(LocalProxy, UpstreamProxyGetsTheRequestsAsTheEngineMadeThem) {
    struct TCase {
        std::string request, expected;
    } cases[] = {
        {"CONNECT example.test:443 HTTP/1.1\r\nHost: example.test:443\r\n\r\n",
         "CONNECT example.test:443 HTTP/1.1\r\nHost: example.test:443\r\n\r\n"},
        {"GET http://example.test/x HTTP/1.1\r\nHost: example.test\r\nProxy-Connection: keep-alive\r\n\r\n",
         "GET http://example.test/x HTTP/1.1\r\nHost: example.test\r\nConnection: close\r\n\r\n"},
    };
    for (const auto& t : cases) {
        // A new peer and proxy for each case, since a TPeer serves one connection and its port is
        // part of the proxy's setting.
        TPeer upstream("\r\n\r\n", "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
        TLocalProxy proxy("http://127.0.0.1:" + std::to_string(upstream.port));
        std::string error;
        ASSERT_TRUE(proxy.Start(error)) << error;
        int c = Dial(proxy.Port());
        Send(c, t.request);
        // Twelve characters cover the version and the status: "HTTP/1.1" is 8, the space 1 and
        // "407" 3. The upstream's refusal has to reach the client.
        EXPECT_EQ(ReadAll(c).substr(0, 12), "HTTP/1.1 407") << t.request;
        close(c);
        EXPECT_EQ(upstream.Received(), t.expected);
    }
}

TEST(LocalProxy, BadOrUnreachableTargetsFailAndUnreachableOnesAreTold) {
    const std::string dead = std::to_string(testnet::UnusedLoopbackPort());
    // `answer` is the start of what the client reads and `told` the one report expected. Malformed
    // requests, among them a port above 65535, get a 400 and no report; well-formed ones that
    // cannot be connected get a report and no bytes. The reported origin is https for CONNECT and
    // http for a plain request, with port 80 filled in when the URL names none.
    struct TCase {
        std::string request, answer, told;
    } cases[] = {
        {"GET /relative HTTP/1.1\r\n\r\n", "HTTP/1.1 400", ""},
        {"CONNECT 127.0.0.1:99999 HTTP/1.1\r\n\r\n", "HTTP/1.1 400", ""},
        {"garbage\r\n\r\n", "HTTP/1.1 400", ""},
        // No answer at all: the engine fails the load as it would without the proxy.
        {"CONNECT 127.0.0.1:" + dead + " HTTP/1.1\r\n\r\n", "", "https://127.0.0.1:" + dead + " refused"},
        {"GET http://127.0.0.1:" + dead + "/ HTTP/1.1\r\n\r\n", "", "http://127.0.0.1:" + dead + " refused"},
        {"GET http://no-such-host.invalid/ HTTP/1.1\r\n\r\n", "", "http://no-such-host.invalid:80 not resolved"},
    };
    // The callback keeps references to `lock` and `told`, so both are declared before the proxy
    // and outlive it. The mutex is there because the callback need not run on the test's thread.
    std::mutex lock;
    std::vector<std::string> told;
    TLocalProxyConfig config;
    config.onUnreachable = [&](const std::string& origin, engine::wk::TUnreachable why) {
        std::lock_guard g(lock);
        told.push_back(origin + (why == engine::wk::TUnreachable::kRefused       ? " refused"
                                 : why == engine::wk::TUnreachable::kNotResolved ? " not resolved"
                                                                                  : " other"));
    };
    TLocalProxy proxy(std::move(config));
    std::string error;
    ASSERT_TRUE(proxy.Start(error)) << error;
    for (const auto& t : cases) {
        {
            // One proxy serves all the cases, so reports of the case before are dropped before the
            // next request goes out.
            std::lock_guard g(lock);
            told.clear();
        }
        int c = Dial(proxy.Port());
        Send(c, t.request);
        EXPECT_EQ(ReadAll(c).substr(0, 12), t.answer) << t.request;
        close(c);
        std::lock_guard g(lock);
        // Read as soon as the connection has ended, so the proxy must report before it closes. The
        // whole list is compared: a second report for one request would fail as well as a missing
        // one.
        EXPECT_EQ(told, t.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{t.told}) << t.request;
    }
}

TEST(LocalProxy, AnotherUsersProcessGetsNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    TPeer server("x", "secret");
    TLocalProxy proxy;
    std::string error;
    ASSERT_TRUE(proxy.Start(error)) << error;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // The group goes first: once setuid has given up root, setgid would no longer be allowed.
        // Exit code 2 stands for a failed change of user and 3 for a failed connect, so the
        // parent's check for 0 tells that the request was really tried as the other user.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        int c = Dial(proxy.Port());
        if (c < 0) _exit(3);
        const std::string req = "CONNECT 127.0.0.1:" + std::to_string(server.port) + " HTTP/1.1\r\n\r\nx";
        send(c, req.data(), req.size(), MSG_NOSIGNAL);
        const std::string got = ReadAll(c);
        (void)!write(fds[1], got.data(), got.size());
        // _exit ends the child without running the test program's exit handlers or going on with
        // the parent's tests.
        _exit(0);
    }
    // The parent gives up its copy of the write end, as an open one would keep the pipe from
    // reaching its end.
    close(fds[1]);
    const std::string childGot = ReadAll(fds[0]);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(childGot, "");
    // The same request of our own user goes through.
    int c = Dial(proxy.Port());
    // The peer accepts one connection and sends "secret" once. Getting it here also shows that the
    // child's request did not reach the server, as that would have used the answer up.
    Send(c, "CONNECT 127.0.0.1:" + std::to_string(server.port) + " HTTP/1.1\r\n\r\nx");
    EXPECT_EQ(ReadAll(c), "HTTP/1.1 200 Connection established\r\n\r\nsecret");
    close(c);
}

// ---- routed origins ----

// A TLS client that reaches `host:port` through the proxy and trusts only `authorityPem`.
class TTlsClient {
public:
    // Opens the tunnel, then does the TLS handshake inside it. If the proxy does not answer 200,
    // `ssl_` stays null and `verified` false, so tests assert `verified` before they call Write,
    // which uses `ssl_` unchecked.
    TTlsClient(std::uint16_t proxyPort, const std::string& host, std::uint16_t port, const std::string& authorityPem) {
        fd_ = Dial(proxyPort);
        const std::string target = host + ":" + std::to_string(port);
        std::string connect = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n";
        send(fd_, connect.data(), connect.size(), MSG_NOSIGNAL);
        std::string head;
        // The head is read one byte at a time so that nothing behind the blank line is taken from
        // the socket; those bytes would belong to TLS and OpenSSL reads them from the descriptor
        // itself.
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && recv(fd_, &c, 1, 0) == 1) head += c;
        if (head.rfind("HTTP/1.1 200", 0) != 0) return;
        ctx_ = SSL_CTX_new(TLS_client_method());
        BIO* bio = BIO_new_mem_buf(authorityPem.data(), static_cast<int>(authorityPem.size()));
        X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        // The store takes its own reference to the certificate, so ours is freed right after. No
        // default authorities are loaded, which is why a certificate from anywhere else fails.
        if (ca) X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx_), ca);
        X509_free(ca);
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        if (host.find_first_not_of("0123456789.") == std::string::npos) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str());
        } else {
            SSL_set_tlsext_host_name(ssl_, host.c_str());
            SSL_set1_host(ssl_, host.c_str());
        }
        // With SSL_VERIFY_PEER a chain or host that does not match makes SSL_connect itself fail;
        // OpenSSL's default for a client is to go on.
        SSL_set_verify(ssl_, SSL_VERIFY_PEER, nullptr);
        verified = SSL_connect(ssl_) == 1 && SSL_get_verify_result(ssl_) == X509_V_OK;
    }
    ~TTlsClient() {
        // Members that the constructor did not reach are still null or -1 and are skipped. The
        // descriptor needs its own close, as SSL_set_fd leaves it with the caller.
        if (ssl_) SSL_free(ssl_);
        if (ctx_) SSL_CTX_free(ctx_);
        if (fd_ >= 0) close(fd_);
    }
    void Write(const std::string& s) { SSL_write(ssl_, s.data(), static_cast<int>(s.size())); }
    // One answer: its head as sent, then its body with any chunking undone; "" when the
    // connection ended before a whole answer.
    std::string Answer(bool headOnly = false) {
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (!More()) return "";
            // Takes the head with its blank line and leaves what came behind it in `buf_`. With
            // "H\r\n\r\nhello" buffered, `end` is 1, `take` is 5 and "hello" stays for the body.
            const auto end = buf_.find("\r\n\r\n");
            const size_t take = end == std::string::npos ? buf_.size() : end + 4;
            head += buf_.substr(0, take);
            buf_.erase(0, take);
        }
        std::string body;
        // For an answer to HEAD: its Content-Length tells of a body that does not follow, and
        // waiting for it would block.
        if (headOnly) return head;
        if (head.find("Transfer-Encoding: chunked") != std::string::npos) {
            for (;;) {
                while (buf_.find("\r\n") == std::string::npos) if (!More()) return "";
                // The size line is hexadecimal. For "2\r\nab\r\n" the size is 2, the line is
                // dropped with 3 bytes, then 4 bytes are awaited: 2 of data and the CRLF that ends
                // the chunk. The chunk of size 0 drops its CRLF too, so the next answer starts at
                // a clean place.
                const size_t size = std::stoul(buf_.substr(0, buf_.find("\r\n")), nullptr, 16);
                buf_.erase(0, buf_.find("\r\n") + 2);
                while (buf_.size() < size + 2) if (!More()) return "";
                body += buf_.substr(0, size);
                buf_.erase(0, size + 2);
                if (size == 0) break;
            }
        } else if (auto at = head.find("Content-Length: "); at != std::string::npos) {
            // 16 is the length of "Content-Length: ", and stoul stops at the CR after the digits.
            // Bytes past the body stay in `buf_` for the next answer on the connection.
            const size_t size = std::stoul(head.substr(at + 16));
            while (buf_.size() < size) if (!More()) return "";
            body = buf_.substr(0, size);
            buf_.erase(0, size);
        } else {
            // Neither a length nor chunks: the body runs to the end of the connection, and the
            // swap leaves `buf_` empty.
            while (More()) {}
            body.swap(buf_);
        }
        return head + body;
    }
    bool verified = false;

private:
    // Adds one read to `buf_`. A closed connection, an error and a handshake that never took place
    // all give false, so callers cannot tell them apart.
    bool More() {
        char b[4096];
        const int n = ssl_ ? SSL_read(ssl_, b, sizeof b) : 0;
        if (n <= 0) return false;
        buf_.append(b, static_cast<size_t>(n));
        return true;
    }
    int fd_ = -1;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    std::string buf_;
};

// The test's router: "/known" answers with a length, "/streamed" without one, anything else
// is left to the network.
struct TRouterLog {
    std::mutex lock;
    std::vector<TRoutedRequest> seen;
    // The request is copied into `seen` under the lock, since the proxy calls this on its own
    // threads while a test may look. The lock is let go before the answer is written. False means
    // the request is not answered here, and is also the result when Head or Body reports failure.
    bool Route(TRoutedRequest& r, IRoutedAnswer& answer) {
        {
            std::lock_guard g(lock);
            seen.push_back(r);
        }
        std::string path = r.url.substr(r.url.find('/', r.url.find("://") + 3));
        path = path.substr(0, path.find('?'));
        if (path == "/known")
            return answer.Head(200, "OK", {{"Set-Cookie", "s=1; Path=/"}, {"Content-Type", "text/plain"}}, 5) &&
                   answer.Body("hello", 5);
        // The length -1 says that the size is not known ahead, which the client sees as a chunked
        // answer. The Connection header is there to be dropped: the proxy decides about the
        // connection, not the router.
        if (path == "/streamed")
            return answer.Head(201, "Made", {{"Connection", "keep-alive"}}, -1) && answer.Body("ab", 2) &&
                   answer.Body("cd", 2);
        return false;
    }
};

// The router keeps a reference to `log`, so the log has to be declared before the proxy that gets
// this configuration.
TLocalProxyConfig RoutedConfig(TRouterLog& log, std::vector<std::string> origins, std::string trustFile = {}) {
    TLocalProxyConfig config;
    config.routedOrigins = std::move(origins);
    config.router = [&log](TRoutedRequest& r, IRoutedAnswer& a) { return log.Route(r, a); };
    config.trustFile = std::move(trustFile);
    return config;
}

TEST(LocalProxy, RoutedHttpsIsAnsweredByTheRouterAsTheHostOnOneConnection) {
    TRouterLog log;
    TLocalProxy proxy(RoutedConfig(log, {"https://routed.test"}));
    std::string error;
    ASSERT_TRUE(proxy.Start(error)) << error;
    // The origin was given without a port and is reached as 443, the default of https. The
    // authority is asked of the proxy after Start and is the only one the client accepts.
    TTlsClient c(proxy.Port(), "routed.test", 443, proxy.Certificates().AuthorityPem());
    ASSERT_TRUE(c.verified) << "the proxy presents a certificate for the routed host";
    c.Write("POST /known?q=1 HTTP/1.1\r\nHost: routed.test\r\nCookie: k=v\r\nConnection: keep-alive\r\n"
            "Content-Length: 4\r\n\r\nbody");
    EXPECT_EQ(c.Answer(), "HTTP/1.1 200 OK\r\nSet-Cookie: s=1; Path=/\r\nContent-Type: text/plain\r\n"
                          "Content-Length: 5\r\n\r\nhello");
    // The same connection carries the next request; a chunked body arrives whole.
    c.Write("PUT /streamed HTTP/1.1\r\nHost: routed.test\r\nTransfer-Encoding: chunked\r\n\r\n"
            "2\r\nxy\r\n1\r\nz\r\n0\r\n\r\n");
    EXPECT_EQ(c.Answer(), "HTTP/1.1 201 Made\r\nTransfer-Encoding: chunked\r\n\r\nabcd");
    // Route handles HEAD like GET and writes "hello", so leaving the body out is up to the proxy.
    c.Write("HEAD /known HTTP/1.1\r\nHost: routed.test\r\n\r\n");
    EXPECT_EQ(c.Answer(true), "HTTP/1.1 200 OK\r\nSet-Cookie: s=1; Path=/\r\nContent-Type: text/plain\r\n"
                              "Content-Length: 5\r\n\r\n");
    // Had the body of the HEAD answer been sent, this answer would begin with "hello" and not with
    // the status line.
    c.Write("GET /known HTTP/1.1\r\nHost: routed.test\r\n\r\n");
    EXPECT_EQ(c.Answer().substr(0, 15), "HTTP/1.1 200 OK") << "no body came after the answer to HEAD";
    std::lock_guard g(log.lock);
    ASSERT_EQ(log.seen.size(), 4u);
    const TRoutedRequest& first = log.seen[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.url, "https://routed.test/known?q=1");
    EXPECT_EQ(first.body, "body");
    const engine::wk::TProxyHeaders kept = {{"Host", "routed.test"}, {"Cookie", "k=v"}};
    EXPECT_EQ(first.headers, kept) << "hop-by-hop headers and the length are the proxy's";
    // The chunks "xy" and "z" reach the router joined, without their size lines.
    EXPECT_EQ(log.seen[1].body, "xyz");
}

TEST(LocalProxy, RoutedCertificatesNameTheirOwnHostOnly) {
    TRouteCertificates certificates;
    std::string error;
    ASSERT_TRUE(certificates.Make({"a.test", "127.0.0.1"}, error)) << error;
    struct TCase {
        std::string leafOf, checkedAs;
        bool valid;
    } cases[] = {
        {"a.test", "a.test", true},  {"a.test", "b.test", false}, {"a.test", "x.a.test", false},
        {"127.0.0.1", "127.0.0.1", true}, {"127.0.0.1", "127.0.0.2", false},
    };
    for (const auto& t : cases) {
        const std::string pem = certificates.LeafPem(t.leafOf);
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        X509* leaf = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        ASSERT_NE(leaf, nullptr);
        const bool address = t.checkedAs.find_first_not_of("0123456789.") == std::string::npos;
        const int match = address ? X509_check_ip_asc(leaf, t.checkedAs.c_str(), 0)
                                  : X509_check_host(leaf, t.checkedAs.c_str(), 0, 0, nullptr);
        // The OpenSSL checks give 1 for a match, 0 for none and a negative value for an error, so
        // an error counts as no match.
        EXPECT_EQ(match == 1, t.valid) << t.leafOf << " as " << t.checkedAs;
        X509_free(leaf);
    }
    // A host that was not given to Make has no certificate, and asking for one yields an empty
    // string.
    EXPECT_EQ(certificates.LeafPem("c.test"), "");
}

// One TLS answer from a server with its own authority.
class TTlsPeer {
public:
    // The thread uses `certificates` by reference, so that object must outlive the peer. A client
    // that breaks off the handshake leaves `received` empty.
    explicit TTlsPeer(const TRouteCertificates& certificates) {
        fd_ = testnet::ListenOnLoopback(4, port);
        thread_ = std::thread([this, &certificates] {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            SSL* ssl = SSL_new(certificates.ServerContext("127.0.0.1"));
            SSL_set_fd(ssl, c);
            if (SSL_accept(ssl) == 1) {
                char b[4096];
                std::string got;
                while (got.find("\r\n\r\n") == std::string::npos) {
                    const int n = SSL_read(ssl, b, sizeof b);
                    if (n <= 0) break;
                    got.append(b, static_cast<size_t>(n));
                }
                // Set before the answer goes out, so a test that already holds the answer can read
                // it without joining the thread.
                received = got;
                const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nserver";
                SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            close(c);
        });
    }
    ~TTlsPeer() {
        shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    std::uint16_t port = 0;
    std::string received;

private:
    int fd_ = -1;
    std::thread thread_;
};

TEST(LocalProxy, RequestsTheRouterLeavesGoOnToTheHostVerified) {
    // Both authorities issue a certificate for the same address. The server always shows the first
    // one, so the cases differ solely in whether its authority is trusted, not in the name.
    TRouteCertificates server, stranger;
    std::string error;
    ASSERT_TRUE(server.Make({"127.0.0.1"}, error) && stranger.Make({"127.0.0.1"}, error)) << error;
    const std::string dir = ::testing::TempDir();
    struct TCase {
        const TRouteCertificates& trusted;
        std::string expected;
    } cases[] = {
        {server, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nserver"},
        {stranger, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
    };
    for (const auto& t : cases) {
        // `t` refers to the array element itself, so the subtraction gives its index and the files
        // are trust-0.pem and trust-1.pem. Copying `t` in the loop would break this and the
        // comparison with `cases` below.
        const std::string trust = dir + "/trust-" + std::to_string(&t - cases) + ".pem";
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the proxy starts.
        std::ofstream(trust) << t.trusted.AuthorityPem();
        TTlsPeer peer(server);
        TRouterLog log;
        TLocalProxy proxy(RoutedConfig(log, {"https://127.0.0.1:" + std::to_string(peer.port)}, trust));
        ASSERT_TRUE(proxy.Start(error)) << error;
        // Two separate TLS connections are at work: the client checks the proxy's own certificate,
        // while the proxy checks the peer against the trust file. That is why the handshake here
        // succeeds in both cases and the stranger shows up as a 502 later.
        TTlsClient c(proxy.Port(), "127.0.0.1", peer.port, proxy.Certificates().AuthorityPem());
        ASSERT_TRUE(c.verified);
        c.Write("GET /left HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: k=v\r\n\r\n");
        EXPECT_EQ(c.Answer(), t.expected);
        proxy.Stop();
        std::remove(trust.c_str());
        if (&t == cases) EXPECT_EQ(peer.received, "GET /left HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: k=v\r\nConnection: close\r\n\r\n");
        else EXPECT_EQ(peer.received, "") << "nothing is sent to a host that is not verified";
    }
}

TEST(LocalProxy, RequestsTheRouterLeavesGoThroughTheUpstreamProxy) {
    TPeer upstream("\r\n\r\n", "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
    TRouterLog log;
    TLocalProxyConfig config = RoutedConfig(log, {"https://routed.test"});
    config.upstreamProxy = "127.0.0.1:" + std::to_string(upstream.port);
    TLocalProxy proxy(std::move(config));
    std::string error;
    ASSERT_TRUE(proxy.Start(error)) << error;
    TTlsClient c(proxy.Port(), "routed.test", 443, proxy.Certificates().AuthorityPem());
    // The client's tunnel and handshake are completed by the local proxy, so they succeed although
    // the upstream will refuse. Its 403 answers the proxy's CONNECT, not the client's GET, and is
    // not passed on.
    ASSERT_TRUE(c.verified);
    c.Write("GET /left HTTP/1.1\r\nHost: routed.test\r\n\r\n");
    EXPECT_EQ(c.Answer(), "") << "a tunnel the upstream proxy refuses leaves the request unanswered";
    EXPECT_EQ(upstream.Received(), "CONNECT routed.test:443 HTTP/1.1\r\nHost: routed.test:443\r\n\r\n");
}

TEST(LocalProxy, PlainRoutedHttpIsAnsweredAndOtherHostsOnTheSameConnectionForwarded) {
    TPeer other("\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nother");
    TRouterLog log;
    TLocalProxy proxy(RoutedConfig(log, {"http://native"}));
    std::string error;
    ASSERT_TRUE(proxy.Start(error)) << error;
    int c = Dial(proxy.Port());
    // Both requests are sent at once, so the proxy must keep the second while the router answers
    // the first. The forwarded one gets Connection: close and ends the connection, which is what
    // lets ReadAll return.
    Send(c, "GET http://native/known HTTP/1.1\r\nHost: native\r\n\r\n"
            "GET http://127.0.0.1:" + std::to_string(other.port) + "/o HTTP/1.1\r\nHost: o\r\n\r\n");
    EXPECT_EQ(ReadAll(c), "HTTP/1.1 200 OK\r\nSet-Cookie: s=1; Path=/\r\nContent-Type: text/plain\r\n"
                          "Content-Length: 5\r\n\r\nhello"
                          "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nother");
    close(c);
    EXPECT_EQ(other.Received(), "GET /o HTTP/1.1\r\nHost: o\r\nConnection: close\r\n\r\n");
    std::lock_guard g(log.lock);
    ASSERT_EQ(log.seen.size(), 1u) << "the other host is not asked of the router";
    EXPECT_EQ(log.seen[0].url, "http://native/known");
}

}  // namespace
