#include "ScriptedHttpServer.h"
#include "Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <strings.h>

namespace httptest {

namespace {

bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// A client that connects and sends nothing (an engine's spare connection) must not hold up the
// server's end: the wait gives up when the server stops.
bool WaitReadable(int fd, const std::atomic<bool>& stop) {
    while (!stop) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) != 0) return true;
    }
    return false;
}

bool ReadRequest(int fd, TRequest& request, const std::atomic<bool>& stop) {
    std::string data;
    char chunk[16384];
    std::size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (!WaitReadable(fd, stop)) return false;
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        data.append(chunk, static_cast<std::size_t>(n));
    }
    std::size_t lineEnd = data.find("\r\n");
    std::string line = data.substr(0, lineEnd);
    std::size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return false;
    request.method = line.substr(0, sp1);
    request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t pos = lineEnd + 2;
    while (pos < headerEnd) {
        std::size_t end = data.find("\r\n", pos);
        std::string h = data.substr(pos, end - pos);
        pos = end + 2;
        std::size_t colon = h.find(':');
        if (colon != std::string::npos) request.headers.emplace_back(Trim(h.substr(0, colon)), Trim(h.substr(colon + 1)));
    }
    std::size_t length = 0;
    if (request.HasHeader("Content-Length")) length = std::stoul(request.Header("Content-Length"));
    request.body = data.substr(headerEnd + 4);
    while (request.body.size() < length) {
        if (!WaitReadable(fd, stop)) return false;
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        request.body.append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::string TRequest::Header(const std::string& name) const {
    for (const auto& [n, v] : headers)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
    return "";
}

bool TRequest::HasHeader(const std::string& name) const {
    for (const auto& h : headers)
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0) return true;
    return false;
}

TResponse TResponse::Text(int status, std::string reason, std::string body) {
    TResponse r;
    r.status = status;
    r.reason = std::move(reason);
    r.body = std::make_shared<const std::string>(std::move(body));
    return r;
}

TScriptedHttpServer::TScriptedHttpServer(THandler handler) : handler_(std::move(handler)) {
    std::uint16_t port = 0;
    listenFd_ = testnet::ListenOnLoopback(64, port);
    if (listenFd_ < 0) throw std::runtime_error("test server cannot listen");
    port_ = port;
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

TScriptedHttpServer::~TScriptedHttpServer() {
    stop_ = true;
    acceptor_.join();
    for (auto& w : workers_) w.join();
    ::close(listenFd_);
}

std::string TScriptedHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<TRequest> TScriptedHttpServer::Requests() const {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

void TScriptedHttpServer::SetHandler(THandler handler) {
    std::lock_guard<std::mutex> g(lock_);
    handler_ = std::move(handler);
}

void TScriptedHttpServer::AcceptLoop() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> g(lock_);
        workers_.emplace_back([this, fd] {
            Serve(fd);
            ::close(fd);
        });
    }
}

// Waits, but gives up early when the server stops; false then.
bool TScriptedHttpServer::Stall(int ms) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (stop_) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void TScriptedHttpServer::Serve(int fd) {
    TRequest request;
    if (!ReadRequest(fd, request, stop_)) return;
    THandler handler;
    {
        std::lock_guard<std::mutex> g(lock_);
        requests_.push_back(request);
        handler = handler_;
    }
    TResponse r = handler(request);
    if (r.stallBeforeHeadersMs && !Stall(r.stallBeforeHeadersMs)) return;

    std::size_t available = r.body && r.offset < r.body->size() ? r.body->size() - r.offset : 0;
    std::size_t length = r.length ? std::min(*r.length, available) : available;
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + r.reason + "\r\n";
    for (const auto& [n, v] : r.headers) head += n + ": " + v + "\r\n";
    if (!r.omitContentLength)
        head += "Content-Length: " + std::to_string(r.contentLength ? *r.contentLength : length) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!SendAll(fd, head.data(), head.size())) return;
    if (r.stallAfterHeadersMs && !Stall(r.stallAfterHeadersMs)) return;
    if (request.method == "HEAD" || length == 0) return;
    if (r.closeAfterBodyBytes) length = std::min(length, *r.closeAfterBodyBytes);
    const char* data = r.body->data() + r.offset;
    std::size_t sent = 0;
    while (length > 0 && !stop_) {
        std::size_t n = std::min<std::size_t>(length, 1 << 20);
        if (r.stallInBodyMs && sent < r.stallAtBodyByte) n = std::min(n, r.stallAtBodyByte - sent);
        if (r.stallInBodyMs && sent == r.stallAtBodyByte && !Stall(r.stallInBodyMs)) return;
        if (!SendAll(fd, data, n)) return;
        data += n;
        sent += n;
        length -= n;
    }
}

TResponse ServeFile(const TRequest& request, std::shared_ptr<const std::string> content,
                    const std::string& lastModified, bool honourRange, const std::string& etag) {
    TResponse r;
    r.body = std::move(content);
    if (!lastModified.empty()) r.headers.emplace_back("Last-Modified", lastModified);
    if (!etag.empty()) r.headers.emplace_back("ETag", etag);
    r.headers.emplace_back("Accept-Ranges", "bytes");
    std::string range = request.Header("Range");
    // An If-Range that names another file than this one asks for all of it.
    if (request.HasHeader("If-Range")) {
        std::string v = request.Header("If-Range");
        bool strongTag = !etag.empty() && etag.rfind("W/", 0) != 0;
        if (!(v == lastModified && !lastModified.empty()) && !(strongTag && v == etag)) range.clear();
    }
    if (honourRange && range.rfind("bytes=", 0) == 0 && range.back() == '-') {
        std::size_t from = std::stoul(range.substr(6, range.size() - 7));
        if (from < r.body->size()) {
            r.status = 206;
            r.reason = "Partial Content";
            r.offset = from;
            r.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                        std::to_string(r.body->size() - 1) + "/" +
                                                        std::to_string(r.body->size()));
        }
    }
    return r;
}

}  // namespace httptest
