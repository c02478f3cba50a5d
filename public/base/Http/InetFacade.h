#pragma once
// A pull-style HTTP facade with the shape the client was designed against: open a session,
// connect, open a request, add headers, send, query the answer, read the body in pieces.
// Built on libcurl's multi interface; the body is pulled as the caller reads, so a slow
// reader slows the transfer down instead of filling memory.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "public/base/Http/RequestHeaderList.h"

namespace inet {

inline constexpr std::uint32_t INTERNET_OPEN_TYPE_PRECONFIG = 0;  // the environment's proxy settings
inline constexpr std::uint32_t INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr std::uint32_t INTERNET_OPEN_TYPE_PROXY = 3;

inline constexpr std::uint32_t INTERNET_OPTION_CONNECT_TIMEOUT = 2;
inline constexpr std::uint32_t INTERNET_OPTION_SEND_TIMEOUT = 5;
inline constexpr std::uint32_t INTERNET_OPTION_RECEIVE_TIMEOUT = 6;
inline constexpr std::uint32_t INTERNET_OPTION_DATA_SEND_TIMEOUT = 7;
inline constexpr std::uint32_t INTERNET_OPTION_DATA_RECEIVE_TIMEOUT = 8;
inline constexpr std::uint32_t INTERNET_OPTION_PROXY_USERNAME = 43;
inline constexpr std::uint32_t INTERNET_OPTION_PROXY_PASSWORD = 44;

inline constexpr std::uint32_t INTERNET_FLAG_RELOAD = 0x80000000u;
inline constexpr std::uint32_t INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000u;
inline constexpr std::uint32_t INTERNET_FLAG_SECURE = 0x00800000u;
inline constexpr std::uint32_t INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000u;
inline constexpr std::uint32_t INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS = 0x00004000u;

inline constexpr std::uint32_t ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr std::uint32_t ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr std::uint32_t ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr std::uint32_t ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr std::uint32_t ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
inline constexpr std::uint32_t ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr std::uint32_t ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr std::uint32_t ERROR_INTERNET_CONNECTION_RESET = 12031;
inline constexpr std::uint32_t ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr std::uint32_t ERROR_HTTP_HEADER_NOT_FOUND = 12150;
inline constexpr std::uint32_t ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr std::uint32_t ERROR_HTTP_REDIRECT_FAILED = 12156;
inline constexpr std::uint32_t ERROR_INTERNET_SECURE_FAILURE = 12175;

// The default connect time-out; the other time-outs default to this as well.
inline constexpr std::uint32_t kDefaultTimeoutMs = 60000;

struct TInternetError {
    std::uint32_t code = 0;
    std::string text;  // the system's text for the code
};

class TInternetSession {
public:
    TInternetSession(std::string agent, std::uint32_t accessType, std::string proxyList);
    ~TInternetSession();
    TInternetSession(const TInternetSession&) = delete;
    TInternetSession& operator=(const TInternetSession&) = delete;
    bool IsOpen() const { return multi_ != nullptr; }

    // Time-outs in milliseconds (0 = none); the time-outs other than the connect one are idle
    // watchdogs: they end a transfer when nothing has moved for that long.
    bool SetOption(std::uint32_t option, std::uint32_t value);
    bool SetOption(std::uint32_t option, const std::string& value);

private:
    friend class THttpRequest;
    std::string agent_;
    std::uint32_t accessType_;
    std::string proxyList_;
    std::string proxyUser_;
    std::string proxyPassword_;
    std::uint32_t connectTimeout_ = kDefaultTimeoutMs;
    std::uint32_t sendTimeout_ = kDefaultTimeoutMs;
    std::uint32_t receiveTimeout_ = kDefaultTimeoutMs;
    std::uint32_t dataSendTimeout_ = kDefaultTimeoutMs;
    std::uint32_t dataReceiveTimeout_ = kDefaultTimeoutMs;
    void* multi_ = nullptr;  // CURLM
};

class TInternetConnection {
public:
    TInternetConnection(TInternetSession& session, std::string host, std::uint16_t port, std::string user,
                        std::string password)
        : session_(session), host_(std::move(host)), port_(port), user_(std::move(user)),
          password_(std::move(password)) {}

private:
    friend class THttpRequest;
    TInternetSession& session_;
    std::string host_;
    std::uint16_t port_;
    std::string user_;
    std::string password_;
};

class THttpRequest {
public:
    // `version` "HTTP/1.0" or "HTTP/1.1"; INTERNET_FLAG_SECURE chooses https.
    THttpRequest(TInternetConnection& connection, std::string method, std::string objectName,
                 std::string version, std::uint32_t flags);
    ~THttpRequest();
    THttpRequest(const THttpRequest&) = delete;
    THttpRequest& operator=(const THttpRequest&) = delete;

    bool AddRequestHeaders(std::string_view line, std::uint32_t modifiers);

    // Sends the request (again, when called once more) and waits for the final answer's
    // headers; redirects are followed, https never to http.
    bool Send(std::string_view body);

    bool QueryStatusCode(std::uint32_t& code);
    bool QueryStatusText(std::string& text);
    // Status line and headers of the final answer, lines ended by CR LF, a blank line last.
    bool QueryRawHeaders(std::string& raw);
    bool QueryContentLength(std::uint64_t& length);
    bool QueryLastModified(std::time_t& when);
    // A header of the final answer by name; false when it is not there.
    bool QueryHeader(std::string_view name, std::string& value);

    // Up to `size` bytes of the body; fewer only at its end. `read` = 0 is the end.
    bool Read(void* buffer, std::uint32_t size, std::uint32_t& read);

    const TInternetError& LastError() const { return error_; }

private:
    friend struct THttpRequestCallbacks;
    std::string BuildUrl() const;
    bool Prepare(std::string_view body);
    void Detach();
    bool PumpOnce(std::uint32_t idleTimeoutMs);
    void Fail(std::uint32_t code, std::string text);
    bool FailFromCurl(int curlCode);
    bool RequireSent();  // false, with the error set, before Send has succeeded
    std::size_t Buffered() const { return buffer_.size() - bufferPos_; }
    bool FindHeader(std::string_view name, std::string& value) const;

    TInternetConnection& connection_;
    std::string method_;
    std::string objectName_;
    std::string version_;
    std::uint32_t flags_;
    TRequestHeaderList headers_;
    void* easy_ = nullptr;  // CURL
    void* headerSlist_ = nullptr;  // curl_slist
    std::string body_;
    bool attached_ = false;
    bool sent_ = false;
    bool done_ = false;
    int result_ = 0;
    bool headersDone_ = false;
    bool paused_ = false;
    bool blockHasLocation_ = false;
    std::uint32_t status_ = 0;
    std::string statusText_;
    std::string raw_;
    std::vector<char> buffer_;
    std::size_t bufferPos_ = 0;
    std::size_t pauseLimit_ = 0;
    std::int64_t lastActivity_ = 0;
    std::int64_t lastDown_ = 0;
    std::int64_t lastUp_ = 0;
    bool pendingError_ = false;
    TInternetError error_;
    std::vector<char> curlError_;
};

}  // namespace inet
