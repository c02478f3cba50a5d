/*
 * Runs HTTP transfers on libcurl's multi interface, but only while a caller is inside Send or
 * Read; there is no worker thread. Send configures the easy handle, attaches it to the session's
 * multi handle and pumps until the final answer's headers are in. The curl callbacks fill the
 * header text and the body buffer, and Read empties that buffer, pumping again when it runs dry.
 * Status and header queries work on what the callbacks stored and need a successful Send first. A
 * session must outlive its connections, and a connection its requests, because they hold
 * references.
 */
#include "public/base/Http/InetFacade.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/Clock.h"
#include "platform/CodePage.h"

namespace inet {

namespace {

// What curl hands over in one piece, and the most a request keeps unread before it pauses.
constexpr long kCurlBufferSize = 128 * 1024;
constexpr std::size_t kMinPauseLimit = 256 * 1024;

// Curl's global set-up must come before its other use and run once, even when several threads open
// sessions together.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::int64_t Tick() { return platform::GetClock().TickMs(); }

CURL* Easy(void* p) { return static_cast<CURL*>(p); }
CURLM* Multi(void* p) { return static_cast<CURLM*>(p); }

// Folds curl's result codes into the smaller set of error numbers that callers see; codes not
// listed become the internal error.
std::uint32_t MapCurlCode(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT: return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_ABORTED;
        case CURLE_SEND_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case CURLE_PEER_FAILED_VERIFICATION: return ERROR_INTERNET_INVALID_CA;
        case CURLE_SSL_CONNECT_ERROR: return ERROR_INTERNET_SECURE_FAILURE;
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_HTTP_REDIRECT_FAILED;
        case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
        default: return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

// A proxy list holds entries separated by blanks or ";", each "[scheme=][scheme://]host[:port]";
// the entry for the request's scheme wins over one without a scheme.
std::string PickProxy(const std::string& list, bool secure) {
    // The "=" is part of the wanted text because the comparison below includes it. With
    // "http=a:1;https=b:2 c:3" a secure request gets "b:2"; with "http=a:1 c:3" it falls back to
    // "c:3". Entries for other schemes are passed over.
    std::string wanted = secure ? "https=" : "http=";
    std::string fallback;
    std::size_t i = 0;
    while (i < list.size()) {
        std::size_t end = list.find_first_of(" ;", i);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(i, end - i);
        // Steps over one separator; several in a row give empty entries, which are skipped.
        i = end + 1;
        if (entry.empty()) continue;
        std::size_t eq = entry.find('=');
        if (eq == std::string::npos) {
            if (fallback.empty()) fallback = entry;
        } else if (platform::SameTextAscii(entry.substr(0, eq + 1), wanted)) {
            return entry.substr(eq + 1);
        }
    }
    return fallback;
}

// The request line cannot carry blanks or control bytes; everything else goes as given.
std::string EscapeObjectName(const std::string& object) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(object.size());
    for (unsigned char c : object) {
        // The byte must be unsigned here, or values from 0x80 up would index the digit table with
        // a negative number. A blank becomes "%20" and 0xE9 becomes "%E9". A "%" is left alone, so
        // names that are already escaped are not escaped twice.
        if (c <= 0x20 || c >= 0x7F) {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    if (out.empty() || out[0] != '/') out.insert(out.begin(), '/');
    return out;
}

bool IsFollowedRedirect(std::uint32_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// The functions curl calls back, static because curl takes plain function pointers; the request
// itself comes in through the user pointer. They run inside the curl calls made by PumpOnce and
// Read, on the caller's thread, so the request's fields need no lock against them.
struct THttpRequestCallbacks {
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* r = static_cast<THttpRequest*>(user);
        std::size_t n = size * count;
        std::string_view line(data, n);
        r->lastActivity_ = Tick();
        // A status line opens a new header block. Starting afresh drops the headers of interim
        // answers and followed redirects, so that only the latest block remains.
        if (line.substr(0, 5) == "HTTP/") {
            r->raw_.clear();
            r->blockHasLocation_ = false;
            r->status_ = 0;
            r->statusText_.clear();
            std::string_view rest = line;
            while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
            // "HTTP/1.1 404 Not Found" gives status 404 and text "Not Found"; without a second
            // blank the text stays empty.
            std::size_t sp = rest.find(' ');
            if (sp != std::string_view::npos) {
                rest.remove_prefix(sp + 1);
                std::size_t sp2 = rest.find(' ');
                std::string_view code = rest.substr(0, sp2);
                for (char c : code)
                    if (c >= '0' && c <= '9') r->status_ = r->status_ * 10 + static_cast<std::uint32_t>(c - '0');
                if (sp2 != std::string_view::npos) r->statusText_ = std::string(rest.substr(sp2 + 1));
            }
        } else if (line.size() > 9 && platform::SameTextAscii(line.substr(0, 9), "location:")) {
            r->blockHasLocation_ = true;
        }
        r->raw_.append(line);
        // A blank line closes the block, and here it is decided whether Send may stop waiting. A
        // 1xx answer or a redirect that curl will follow is succeeded by another block. A 302
        // without a Location header leads nowhere, so it counts as final.
        if (line == "\r\n" || line == "\n") {
            bool interim = r->status_ >= 100 && r->status_ < 200;
            bool followed = !(r->flags_ & INTERNET_FLAG_NO_AUTO_REDIRECT) && IsFollowedRedirect(r->status_) &&
                            r->blockHasLocation_;
            if (!interim && !followed) r->headersDone_ = true;
        }
        // Any other count would make curl abort the transfer.
        return n;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* r = static_cast<THttpRequest*>(user);
        std::size_t n = size * count;
        // Curl withholds the body of a redirect it follows, so body data means that the final
        // answer has begun.
        r->headersDone_ = true;
        // Nothing of this piece is stored: curl keeps it and delivers it again once Read lifts the
        // pause. As the test comes before the insert, the buffer can exceed the limit by one
        // piece.
        if (r->Buffered() >= r->pauseLimit_) {
            r->paused_ = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        // Space already read is reclaimed cheaply when the buffer is empty, otherwise only after
        // more than pauseLimit_ bytes have been consumed. This avoids moving the remaining bytes
        // on each delivery.
        if (r->bufferPos_ == r->buffer_.size()) {
            r->buffer_.clear();
            r->bufferPos_ = 0;
        } else if (r->bufferPos_ > r->pauseLimit_) {
            r->buffer_.erase(r->buffer_.begin(), r->buffer_.begin() + static_cast<std::ptrdiff_t>(r->bufferPos_));
            r->bufferPos_ = 0;
        }
        r->buffer_.insert(r->buffer_.end(), data, data + n);
        r->lastActivity_ = Tick();
        return n;
    }

    static int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        auto* r = static_cast<THttpRequest*>(user);
        // Curl calls this even when nothing moves, so only changed counters restart the idle
        // clock. The upload counter matters for long bodies, during which no header or body
        // callback arrives.
        if (down != r->lastDown_ || up != r->lastUp_) {
            r->lastDown_ = down;
            r->lastUp_ = up;
            r->lastActivity_ = Tick();
        }
        return 0;
    }
};

TInternetSession::TInternetSession(std::string agent, std::uint32_t accessType, std::string proxyList)
    : agent_(std::move(agent)), accessType_(accessType), proxyList_(std::move(proxyList)) {
    GlobalInit();
    // Failure leaves a null handle, which IsOpen reports and Send checks.
    multi_ = curl_multi_init();
}

TInternetSession::~TInternetSession() {
    if (multi_) curl_multi_cleanup(Multi(multi_));
}

// The value is only stored; a request picks it up at its next Send or Read. An option that is not
// in the list returns false and changes nothing.
bool TInternetSession::SetOption(std::uint32_t option, std::uint32_t value) {
    switch (option) {
        case INTERNET_OPTION_CONNECT_TIMEOUT: connectTimeout_ = value; return true;
        case INTERNET_OPTION_SEND_TIMEOUT: sendTimeout_ = value; return true;
        case INTERNET_OPTION_RECEIVE_TIMEOUT: receiveTimeout_ = value; return true;
        case INTERNET_OPTION_DATA_SEND_TIMEOUT: dataSendTimeout_ = value; return true;
        case INTERNET_OPTION_DATA_RECEIVE_TIMEOUT: dataReceiveTimeout_ = value; return true;
        default: return false;
    }
}

bool TInternetSession::SetOption(std::uint32_t option, const std::string& value) {
    switch (option) {
        case INTERNET_OPTION_PROXY_USERNAME: proxyUser_ = value; return true;
        case INTERNET_OPTION_PROXY_PASSWORD: proxyPassword_ = value; return true;
        default: return false;
    }
}

THttpRequest::THttpRequest(TInternetConnection& connection, std::string method, std::string objectName,
                           std::string version, std::uint32_t flags)
    : connection_(connection), method_(std::move(method)), objectName_(std::move(objectName)),
      version_(std::move(version)), flags_(flags), curlError_(CURL_ERROR_SIZE + 1, '\0') {
    easy_ = curl_easy_init();
}

THttpRequest::~THttpRequest() {
    // The easy handle must leave the multi handle before it is cleaned up, and the header list may
    // go only when no transfer can still use it.
    Detach();
    if (headerSlist_) curl_slist_free_all(static_cast<curl_slist*>(headerSlist_));
    if (easy_) curl_easy_cleanup(Easy(easy_));
}

// Safe to call repeatedly, since attached_ records whether there is anything to remove. Removing a
// handle whose transfer is unfinished ends that transfer.
void THttpRequest::Detach() {
    if (attached_) {
        curl_multi_remove_handle(Multi(connection_.session_.multi_), Easy(easy_));
        attached_ = false;
    }
}

void THttpRequest::Fail(std::uint32_t code, std::string text) {
    error_.code = code;
    error_.text = std::move(text);
}

// Prefers the detailed message in the error buffer over curl's general text for the code. The
// time-out message written by PumpOnce arrives by the same route. The result is false so that
// callers can return it directly.
bool THttpRequest::FailFromCurl(int curlCode) {
    auto code = static_cast<CURLcode>(curlCode);
    std::string text = curlError_.data();
    if (text.empty()) text = curl_easy_strerror(code);
    Fail(MapCurlCode(code), text);
    return false;
}

bool THttpRequest::AddRequestHeaders(std::string_view line, std::uint32_t modifiers) {
    if (headers_.Apply(line, modifiers)) return true;
    Fail(ERROR_INTERNET_INTERNAL_ERROR, "The header line was refused");
    return false;
}

std::string THttpRequest::BuildUrl() const {
    bool secure = flags_ & INTERNET_FLAG_SECURE;
    std::string host = connection_.host_;
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    std::uint16_t port = connection_.port_ ? connection_.port_ : (secure ? 443 : 80);
    return std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(port) +
           EscapeObjectName(objectName_);
}

bool THttpRequest::Prepare(std::string_view body) {
    CURL* e = Easy(easy_);
    TInternetSession& session = connection_.session_;
    bool secure = flags_ & INTERNET_FLAG_SECURE;
    // Drops every option of the previous send but keeps live connections for reuse, so all
    // settings must be made again below, the error buffer included.
    curl_easy_reset(e);
    curlError_.assign(curlError_.size(), '\0');
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, curlError_.data());
    std::string url = BuildUrl();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION,
                     version_ == "HTTP/1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    // Keeps curl from using signals for time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, session.agent_.c_str());
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kCurlBufferSize);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(session.connectTimeout_));
    // Otherwise a proxy's reply to CONNECT would reach OnHeader and could pass for the final
    // answer.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    // Curl does not copy the data given as CURLOPT_POSTFIELDS, so the body is kept in the request
    // for the whole transfer. String options such as the URL are copied, which is why locals do
    // for them.
    body_.assign(body);
    std::string method = platform::UpperAscii(method_);
    // With this option curl does not wait for a body that a HEAD answer never carries. A body
    // passed to Send is not transmitted in this case.
    if (method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (!body_.empty() || method == "POST") {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, body_.data());
        // Replaces only the verb, while the body is still sent as for a POST: a PUT with data goes
        // out as PUT. The original spelling is compared, so "post" is sent in lower case.
        if (method_ != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method_.c_str());
    } else if (method_ == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method_.c_str());
    }

    if (!(flags_ & INTERNET_FLAG_NO_AUTO_REDIRECT)) {
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        // An eleventh redirect ends the transfer with CURLE_TOO_MANY_REDIRECTS, which callers see
        // as ERROR_HTTP_REDIRECT_FAILED.
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    }
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");

    if (session.accessType_ == INTERNET_OPEN_TYPE_DIRECT) {
        curl_easy_setopt(e, CURLOPT_PROXY, "");
    } else if (session.accessType_ == INTERNET_OPEN_TYPE_PROXY) {
        std::string proxy = PickProxy(session.proxyList_, secure);
        curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
        // The proxy's credentials go to the proxy only.
        if (!session.proxyUser_.empty())
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, session.proxyUser_.c_str());
        if (!session.proxyPassword_.empty())
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, session.proxyPassword_.c_str());
    }
    if (!connection_.user_.empty()) curl_easy_setopt(e, CURLOPT_USERNAME, connection_.user_.c_str());
    if (!connection_.password_.empty()) curl_easy_setopt(e, CURLOPT_PASSWORD, connection_.password_.c_str());

    // The old list can be freed now because Send has detached the handle and the reset above has
    // dropped curl's pointer to it.
    if (headerSlist_) curl_slist_free_all(static_cast<curl_slist*>(headerSlist_));
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers_.Items()) {
        // Curl reads "Name;" as a header to be sent with no value, whereas "Name:" would tell it
        // to leave that header out.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    // Uses that second form to suppress "Expect: 100-continue", so a large body is not held back
    // waiting for an interim answer.
    list = curl_slist_append(list, "Expect:");
    // Curl keeps using this list without copying it, hence the field that holds it until the next
    // send or the destructor.
    headerSlist_ = list;
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &THttpRequestCallbacks::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &THttpRequestCallbacks::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &THttpRequestCallbacks::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    // Without this curl would not call the progress function, and uploads would look idle.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    return true;
}

// Takes one step of the transfer: lets curl work, notes completion, and waits briefly only if the
// caller has nothing to act on. Callers loop on the state fields, as the return value is true on
// every path. A time-out of 0 turns the idle check off.
bool THttpRequest::PumpOnce(std::uint32_t idleTimeoutMs) {
    CURLM* m = Multi(connection_.session_.multi_);
    int running = 0;
    // This comes before the idle check, so data that arrived while the caller was busy elsewhere
    // restarts the clock first.
    curl_multi_perform(m, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == Easy(easy_)) {
            done_ = true;
            result_ = msg->data.result;
        }
    }
    if (done_ || (headersDone_ && Buffered() > 0)) return true;
    // Only Read can lift a pause, so waiting would be pointless. Returning here also keeps a slow
    // reader from being taken for a stalled server.
    if (paused_) return true;
    std::int64_t waitMs = 100;
    if (idleTimeoutMs > 0) {
        std::int64_t idle = Tick() - lastActivity_;
        if (idle >= idleTimeoutMs) {
            // The time-out is recorded in the same fields as a finish reported by curl, so Send
            // and Read need only one error path.
            Detach();
            done_ = true;
            result_ = CURLE_OPERATION_TIMEDOUT;
            std::snprintf(curlError_.data(), curlError_.size(), "The operation timed out after %u milliseconds",
                          idleTimeoutMs);
            return true;
        }
        // Shortens the wait near the deadline: with a limit of 60000 ms and 59970 ms idle, it
        // waits 30 ms rather than 100. Socket activity ends the wait sooner.
        waitMs = std::min<std::int64_t>(waitMs, idleTimeoutMs - idle);
    }
    curl_multi_poll(m, nullptr, 0, static_cast<int>(std::max<std::int64_t>(waitMs, 1)), nullptr);
    return true;
}

bool THttpRequest::Send(std::string_view body) {
    if (!easy_ || !connection_.session_.multi_) {
        Fail(ERROR_INTERNET_INTERNAL_ERROR, "Out of memory");
        return false;
    }
    // An earlier transfer must be taken off first: its handle cannot be added twice, and its
    // callbacks must not write into the fields cleared below.
    Detach();
    sent_ = false;
    done_ = false;
    result_ = CURLE_OK;
    headersDone_ = false;
    paused_ = false;
    pendingError_ = false;
    status_ = 0;
    statusText_.clear();
    raw_.clear();
    buffer_.clear();
    bufferPos_ = 0;
    pauseLimit_ = kMinPauseLimit;
    lastDown_ = lastUp_ = 0;
    Prepare(body);
    if (curl_multi_add_handle(Multi(connection_.session_.multi_), Easy(easy_)) != CURLM_OK) {
        Fail(ERROR_INTERNET_INTERNAL_ERROR, "The request could not be started");
        return false;
    }
    attached_ = true;
    lastActivity_ = Tick();
    TInternetSession& s = connection_.session_;
    // One watchdog covers both uploading and waiting for the answer, so the longer limit applies:
    // 30000 and 60000 give 60000. If either is 0, there is no limit.
    std::uint32_t idle = std::max(s.sendTimeout_, s.receiveTimeout_);
    if (s.sendTimeout_ == 0 || s.receiveTimeout_ == 0) idle = 0;
    while (!headersDone_ && !done_) PumpOnce(idle);
    // Headers count as success even if the transfer has already ended, perhaps with an error; Read
    // reports a failure in the body.
    if (!headersDone_) {
        if (result_ != CURLE_OK) return FailFromCurl(result_);
        Fail(ERROR_HTTP_INVALID_SERVER_RESPONSE, "The server returned no answer");
        return false;
    }
    sent_ = true;
    return true;
}

// A failure while reading the body leaves sent_ set, so status and headers can still be queried
// afterwards.
bool THttpRequest::RequireSent() {
    if (!sent_) Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE, "The request has not been sent");
    return sent_;
}

bool THttpRequest::QueryStatusCode(std::uint32_t& code) {
    if (!RequireSent()) return false;
    code = status_;
    return true;
}

bool THttpRequest::QueryStatusText(std::string& text) {
    if (!RequireSent()) return false;
    text = statusText_;
    return true;
}

bool THttpRequest::QueryRawHeaders(std::string& raw) {
    if (!RequireSent()) return false;
    raw = raw_;
    return true;
}

// Scans the stored header text afresh on each call and leaves the value untouched if the name is
// absent.
bool THttpRequest::FindHeader(std::string_view name, std::string& value) const {
    std::string_view rest = raw_;
    bool found = false;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !platform::SameTextAscii(line.substr(0, colon), name)) continue;
        std::string_view v = line.substr(colon + 1);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
        value = std::string(v);
        found = true;  // the last one counts
    }
    return found;
}

bool THttpRequest::QueryContentLength(std::uint64_t& length) {
    std::string value;
    // Nineteen digits at most stay below 2^64 (about 1.8e19), so stoull cannot overflow. The digit
    // test rules out signs and text, which stoull would accept or throw on. A bad value is
    // reported like a missing header.
    if (!sent_ || !FindHeader("Content-Length", value) || value.empty() || value.size() > 19 ||
        value.find_first_not_of("0123456789") != std::string::npos) {
        Fail(ERROR_HTTP_HEADER_NOT_FOUND, "The header was not found");
        return false;
    }
    length = std::stoull(value);
    return true;
}

bool THttpRequest::QueryLastModified(std::time_t& when) {
    std::string value;
    if (!sent_ || !FindHeader("Last-Modified", value)) {
        Fail(ERROR_HTTP_HEADER_NOT_FOUND, "The header was not found");
        return false;
    }
    std::time_t t = curl_getdate(value.c_str(), nullptr);
    // Curl_getdate answers -1 for text it cannot parse; dates before 1970 are refused along with
    // it.
    if (t < 0) {
        Fail(ERROR_HTTP_HEADER_NOT_FOUND, "The header was not found");
        return false;
    }
    when = t;
    return true;
}

bool THttpRequest::QueryHeader(std::string_view name, std::string& value) {
    if (!sent_ || !FindHeader(name, value)) {
        Fail(ERROR_HTTP_HEADER_NOT_FOUND, "The header was not found");
        return false;
    }
    return true;
}

bool THttpRequest::Read(void* buffer, std::uint32_t size, std::uint32_t& read) {
    read = 0;
    if (!RequireSent()) return false;
    // The error was already set by the read that delivered the last bytes, and it persists until
    // the next Send.
    if (pendingError_) return false;
    // A read of 1 MiB raises the limit from 256 KiB to 1 MiB, so it needs fewer pauses; a later
    // small read lowers it again.
    pauseLimit_ = std::max<std::size_t>(size, kMinPauseLimit);
    auto* out = static_cast<char*>(buffer);
    std::uint32_t idle = connection_.session_.dataReceiveTimeout_;
    while (read < size) {
        std::size_t available = Buffered();
        if (available > 0) {
            std::size_t n = std::min<std::size_t>(available, size - read);
            std::memcpy(out + read, buffer_.data() + bufferPos_, n);
            bufferPos_ += n;
            read += static_cast<std::uint32_t>(n);
            continue;
        }
        // Looked at only once the buffer is empty, so bytes received before the transfer ended are
        // not lost.
        if (done_) {
            if (result_ == CURLE_OK) return true;
            FailFromCurl(result_);
            // Bytes that did arrive are handed over first; the failure comes with the next read.
            if (read > 0) {
                pendingError_ = true;
                return true;
            }
            return false;
        }
        if (paused_) {
            // Cleared first, because curl_easy_pause may call OnBody at once, and that may set the
            // flag again.
            paused_ = false;
            curl_easy_pause(Easy(easy_), CURLPAUSE_CONT);
            continue;
        }
        PumpOnce(idle);
    }
    return true;
}

}  // namespace inet
