#pragma once
// An HTTP/1.1 server inside the test process, on 127.0.0.1 with an ephemeral port. Each
// request is answered by a handler that scripts the answer: any status, headers in order, a
// Content-Length that lies, a stall before or after the headers, a connection closed early.
// Every answer closes its connection.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httptest {

struct TRequest {
    std::string method;
    std::string target;  // as it stood in the request line
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received
    std::string body;

    // The value of the first header of that name (case-blind); "" when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

struct TResponse {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    // The body: `length` bytes of `*body` from `offset` (all of it when length is unset).
    std::shared_ptr<const std::string> body;
    std::size_t offset = 0;
    std::optional<std::size_t> length;
    // Content-Length to announce instead of the body's size; none at all when omitted.
    std::optional<std::uint64_t> contentLength;
    bool omitContentLength = false;
    int stallBeforeHeadersMs = 0;
    int stallAfterHeadersMs = 0;
    // After this many body bytes, wait so long (ms) before the rest.
    std::size_t stallAtBodyByte = 0;
    int stallInBodyMs = 0;
    // Close after this many body bytes.
    std::optional<std::size_t> closeAfterBodyBytes;

    static TResponse Text(int status, std::string reason, std::string body);
};

using THandler = std::function<TResponse(const TRequest&)>;

class TScriptedHttpServer {
public:
    explicit TScriptedHttpServer(THandler handler);
    ~TScriptedHttpServer();
    TScriptedHttpServer(const TScriptedHttpServer&) = delete;
    TScriptedHttpServer& operator=(const TScriptedHttpServer&) = delete;

    std::uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;
    std::vector<TRequest> Requests() const;
    void SetHandler(THandler handler);

private:
    void AcceptLoop();
    void Serve(int fd);
    bool Stall(int ms) const;

    THandler handler_;
    mutable std::mutex lock_;
    std::vector<TRequest> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
    std::atomic<bool> stop_{false};
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
};

// A file served as a server does: Last-Modified (unless empty) and ETag (when given), a
// "Range: bytes=N-" honoured with 206 unless `honourRange` is false or an If-Range names
// another validator, HEAD answered with the headers alone.
TResponse ServeFile(const TRequest& request, std::shared_ptr<const std::string> content,
                    const std::string& lastModified, bool honourRange = true, const std::string& etag = {});

}  // namespace httptest
