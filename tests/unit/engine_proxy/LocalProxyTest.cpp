// The browser side's local proxy against real peers on 127.0.0.1: tunnels pass bytes untouched,
// plain http is forwarded one request per connection, an upstream proxy is used when set, and
// a process of another user gets nothing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include "engine/webkit/LocalProxy.h"
#include "Loopback.h"

using engine::wk::TLocalProxy;

namespace {

std::string ReadAll(int fd) {
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<size_t>(n));
    return got;
}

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

void Send(int fd, const std::string& s) { ASSERT_EQ(send(fd, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size())); }

// One connection: reads until `until` has arrived, answers, closes; keeps what it received.
class TPeer {
public:
    TPeer(std::string until, std::string answer) {
        fd_ = testnet::ListenOnLoopback(1, port);
        thread_ = std::thread([this, until, answer] {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char buf[4096];
            while (received.find(until) == std::string::npos) {
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                received.append(buf, static_cast<size_t>(n));
            }
            send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(c);
        });
    }
    ~TPeer() {
        shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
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
    TPeer server("end", "reply\r\n\r\n\x00\x01");
    TLocalProxy proxy;
    std::string error;
    ASSERT_TRUE(proxy.Start(error)) << error;
    int c = Dial(proxy.Port());
    ASSERT_GE(c, 0);
    Send(c, "CONNECT 127.0.0.1:" + std::to_string(server.port) + " HTTP/1.1\r\nHost: x\r\n\r\n" + inside);
    shutdown(c, SHUT_WR);
    const std::string got = ReadAll(c);
    close(c);
    EXPECT_EQ(got, "HTTP/1.1 200 Connection established\r\n\r\nreply\r\n\r\n");
    EXPECT_EQ(server.Received(), inside);
}

TEST(LocalProxy, PlainHttpIsForwardedInOriginFormOneRequestPerConnection) {
    TPeer server("\r\n\r\nbody", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    TLocalProxy proxy;
    std::string error;
    ASSERT_TRUE(proxy.Start(error)) << error;
    int c = Dial(proxy.Port());
    Send(c, "POST http://127.0.0.1:" + std::to_string(server.port) +
                "/a/b?c=1 HTTP/1.1\r\nHost: h\r\nProxy-Connection: keep-alive\r\nConnection: keep-alive\r\n"
                "Cookie: k=v\r\nContent-Length: 4\r\n\r\nbody");
    EXPECT_EQ(ReadAll(c), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    close(c);
    EXPECT_EQ(server.Received(),
              "POST /a/b?c=1 HTTP/1.1\r\nHost: h\r\nCookie: k=v\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody");
}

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
        TPeer upstream("\r\n\r\n", "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
        TLocalProxy proxy("http://127.0.0.1:" + std::to_string(upstream.port));
        std::string error;
        ASSERT_TRUE(proxy.Start(error)) << error;
        int c = Dial(proxy.Port());
        Send(c, t.request);
        EXPECT_EQ(ReadAll(c).substr(0, 12), "HTTP/1.1 407") << t.request;
        close(c);
        EXPECT_EQ(upstream.Received(), t.expected);
    }
}

TEST(LocalProxy, BadOrUnreachableTargetsGetAnErrorAnswer) {
    const std::string dead = std::to_string(testnet::UnusedLoopbackPort());
    struct TCase {
        std::string request, status;
    } cases[] = {
        {"GET /relative HTTP/1.1\r\n\r\n", "400"},
        {"CONNECT 127.0.0.1:99999 HTTP/1.1\r\n\r\n", "400"},
        {"garbage\r\n\r\n", "400"},
        {"CONNECT 127.0.0.1:" + dead + " HTTP/1.1\r\n\r\n", "502"},
        {"GET http://127.0.0.1:" + dead + "/ HTTP/1.1\r\n\r\n", "502"},
    };
    TLocalProxy proxy;
    std::string error;
    ASSERT_TRUE(proxy.Start(error)) << error;
    for (const auto& t : cases) {
        int c = Dial(proxy.Port());
        Send(c, t.request);
        EXPECT_EQ(ReadAll(c).substr(0, 12), "HTTP/1.1 " + t.status) << t.request;
        close(c);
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
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        int c = Dial(proxy.Port());
        if (c < 0) _exit(3);
        const std::string req = "CONNECT 127.0.0.1:" + std::to_string(server.port) + " HTTP/1.1\r\n\r\nx";
        send(c, req.data(), req.size(), MSG_NOSIGNAL);
        const std::string got = ReadAll(c);
        (void)!write(fds[1], got.data(), got.size());
        _exit(0);
    }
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
    Send(c, "CONNECT 127.0.0.1:" + std::to_string(server.port) + " HTTP/1.1\r\n\r\nx");
    EXPECT_EQ(ReadAll(c), "HTTP/1.1 200 Connection established\r\n\r\nsecret");
    close(c);
}

}  // namespace
