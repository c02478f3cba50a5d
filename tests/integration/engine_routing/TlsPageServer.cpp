/*
 * Runs a small TLS server on one acceptor thread that serves connections one after another and
 * keeps a record of each. For a connection it finds out whether the peer's socket belongs to this
 * process, peeks at the first byte, then tries the handshake and answers with the page. Records
 * are added under a lock once serving ends, so the test thread can copy them meanwhile. The
 * destructor shuts the sockets down to wake the thread before joining it.
 */
#include "integration/engine_routing/TlsPageServer.h"

#include <arpa/inet.h>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include "Loopback.h"

namespace enginetest {

TTlsPageServer::TTlsPageServer(SSL_CTX* context, std::string html) : context_(context), html_(std::move(html)) {
    listenFd_ = testnet::ListenOnLoopback(8, port_);
    if (listenFd_ < 0) return;
    acceptor_ = std::thread([this] {
        for (int conn; (conn = accept(listenFd_, nullptr, nullptr)) >= 0;) {
            current_ = conn;
            Serve(conn);
            current_ = -1;
            close(conn);
        }
    });
}

TTlsPageServer::~TTlsPageServer() {
    if (listenFd_ < 0) return;
    // Shutting the listening socket down makes the blocked accept fail, which ends the loop. The
    // descriptor is closed only after the join, so the thread never calls accept on a reused
    // number.
    shutdown(listenFd_, SHUT_RDWR);
    // A connection the engine left open would hold the acceptor in its read.
    if (int conn = current_.load(); conn >= 0) shutdown(conn, SHUT_RDWR);
    acceptor_.join();
    close(listenFd_);
}

std::vector<TTlsPageServer::TConnection> TTlsPageServer::Connections() const {
    std::lock_guard g(lock_);
    return seen_;
}

void TTlsPageServer::Serve(int conn) {
    // Ten seconds for each receive: with a single thread, a silent peer would otherwise keep later
    // connections waiting.
    timeval limit{10, 0};
    setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    TConnection seen;
    seen.fromThisProcess = PeerIsInThisProcess(conn);
    char first = 0;
    // MSG_PEEK leaves the byte in the socket, so SSL_accept still reads the whole record.
    seen.clientHello = recv(conn, &first, 1, MSG_PEEK) == 1 && first == 0x16;
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, conn);
    if (SSL_accept(ssl) == 1) {
        seen.handshakeDone = true;
        std::string head;
        char b[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const int n = SSL_read(ssl, b, sizeof b);
            if (n <= 0) break;
            head.append(b, static_cast<size_t>(n));
        }
        seen.requestLine = head.substr(0, head.find("\r\n"));
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                                   std::to_string(html_.size()) + "\r\n\r\n" + html_;
        SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    std::lock_guard g(lock_);
    seen_.push_back(seen);
}

bool PeerIsInThisProcess(int fd) {
    sockaddr_in mine{}, peer{};
    socklen_t n = sizeof mine, m = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &n) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &m) != 0 || peer.sin_family != AF_INET)
        return false;
    // The peer's socket is the one listed with its address as local and ours as remote.
    char local[32], remote[32];
    std::snprintf(local, sizeof local, "%08X:%04X", peer.sin_addr.s_addr, ntohs(peer.sin_port));
    std::snprintf(remote, sizeof remote, "%08X:%04X", mine.sin_addr.s_addr, ntohs(mine.sin_port));
    std::ifstream table("/proc/net/tcp");
    std::string line, inode;
    std::getline(table, line);
    while (inode.empty() && std::getline(table, line)) {
        char l[64], r[64];
        unsigned long node = 0;
        // Suppressed fields do not count, so 3 means both addresses and the inode were read.
        if (std::sscanf(line.c_str(), " %*d: %63s %63s %*x %*s %*s %*s %*d %*d %lu", l, r, &node) == 3 &&
            local == std::string(l) && remote == std::string(r))
            inode = "socket:[" + std::to_string(node) + "]";
    }
    if (inode.empty()) return false;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return false;
    bool found = false;
    while (dirent* e = readdir(fds)) {
        char target[64];
        const ssize_t k = readlinkat(dirfd(fds), e->d_name, target, sizeof target - 1);
        if (k > 0 && inode == std::string(target, static_cast<size_t>(k))) found = true;
    }
    closedir(fds);
    return found;
}

}  // namespace enginetest
