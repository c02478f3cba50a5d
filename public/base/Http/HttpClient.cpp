/*
 * Carries out synchronous HTTP requests over the inet facade. The public Get, Post, Request and
 * TestConnection calls all end in HttpRequest, which opens a connection from the client's
 * settings, adds the headers, sends with retries, then hands over the response headers and copies
 * the body to a stream. Text bodies travel as UTF-8 through byte streams in memory. Failures and
 * exceptions inside a request become a false result with a text in FLastError. The settings and
 * that text are plain members without a lock; only the shared client's pointer is guarded.
 */
#include "public/base/Http/HttpClient.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"
#include "public/base/Http/SecureProtocols.h"
#include "public/base/Http/UrlCracker.h"

namespace {

using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

// The user agent that servers see, whatever Agent says.
constexpr const char* kUserAgentHeader =
    "User-Agent:Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0) AppleWebKit/537.36 "
    "(KHTML, like Gecko) Chrome/30.0.1599.101 Safari/537.36";
// Replaces a header of the same name or adds it if there is none, so whatever is added last wins.
constexpr std::uint32_t kAddReplace = inet::HTTP_ADDREQ_FLAG_ADD | inet::HTTP_ADDREQ_FLAG_REPLACE;

// Only its address matters: it tells ModulePathOf which module this code was loaded from.
const int kModuleAnchor = 0;

std::string OleErrorText(HRESULT hr) {
    char text[32];
    std::snprintf(text, sizeof text, "OLE error %08X", static_cast<unsigned>(hr));
    return text;
}

// The whole of a request stream from its current position.
std::string ReadRequestBody(IStream* request) {
    // No stream means an empty body, as for GET and HEAD.
    if (!request) return {};
    std::uint64_t size = 0;
    HRESULT hr = request->Stat(&size);
    if (hr < 0) throw ECorvane(OleErrorText(hr));
    std::string body;
    if (size == 0) return body;
    // Stat reports the size of the whole stream, so this is an upper bound if the position isn't
    // at the start; the final resize cuts the body to what was really read.
    body.resize(size);
    std::uint64_t got = 0;
    while (got < size) {
        // Read takes a 32-bit count, so large bodies go in pieces of at most 1 GiB: 2.5 GiB takes
        // three reads.
        std::uint32_t chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(size - got, 1u << 30));
        std::uint32_t n = 0;
        hr = request->Read(body.data() + got, chunk, &n);
        if (hr < 0) throw ECorvane(OleErrorText(hr));
        got += n;
        // A short read is taken as the end of the stream; without this, a stream that returns 0
        // bytes would loop forever.
        if (n < chunk) break;
    }
    body.resize(got);
    return body;
}

// Guards the gShared pointer, not the client it points to.
std::mutex gSharedLock;
TIntfPtr<IHttpClient> gShared;

}  // namespace

// 25569 is the number of days from 1899-12-30 to 1970-01-01, so 86400 seconds give 25570.0.
TDateTime UnixToDateTime(std::int64_t seconds) { return static_cast<double>(seconds) / 86400.0 + 25569.0; }

std::int64_t DateTimeToUnix(TDateTime value) {
    // Rounds, because a second is no exact fraction of a day in a double and truncation could lose
    // one.
    return static_cast<std::int64_t>(std::llround((value - 25569.0) * 86400.0));
}

std::string HttpTempFolder() {
    // Evaluated on the first call only, so later changes to the environment have no effect. A
    // variable that is set but empty counts as unset.
    static const std::string folder = [] {
        const char* dir = std::getenv("TEMP");
        if (!dir || !*dir) dir = std::getenv("TMPDIR");
        std::string f = dir && *dir ? dir : "/tmp";
        if (f.back() != '/') f += '/';
        return f;
    }();
    return folder;
}

// The working defaults come from Clear, which replaces the zeros of the field initialisers.
THttpClient::THttpClient() {
    InitHttpClientUnit();
    Clear();
}

std::u16string THttpClient::LastError() { return Utf8ToUtf16(FLastError); }

// Resets the settings but leaves the resume callback and the last error text alone.
void THttpClient::Clear() {
    FAgent = Utf8ToUtf16(platform::ExtractFileName(platform::ModulePathOf(&kModuleAnchor)));
    FAccessType = hatUsePreConfig;
    FTimeOut = 60000;
    FProxy.clear();
    FProxyUser.clear();
    FProxyPassword.clear();
    // 2000 MiB; the buffer size below is 128 KiB.
    FMaxDownloadSize = 0x7D000000;
    FDownloadBufferSize = 0x20000;
    FDownloadRequestTimes = 1;
    FResumeBrokenTransfer = false;
}

// Copies the settings and the resume callback but not the last error. The reference added here
// belongs to the caller, who has to release it.
IHttpClient* THttpClient::Clone() {
    auto* copy = new THttpClient();
    copy->FAgent = FAgent;
    copy->FAccessType = FAccessType;
    copy->FTimeOut = FTimeOut;
    copy->FProxy = FProxy;
    copy->FProxyUser = FProxyUser;
    copy->FProxyPassword = FProxyPassword;
    copy->FMaxDownloadSize = FMaxDownloadSize;
    copy->FDownloadBufferSize = FDownloadBufferSize;
    copy->FDownloadRequestTimes = FDownloadRequestTimes;
    copy->FResumeBrokenTransfer = FResumeBrokenTransfer;
    copy->FOnResumeBrokenTransfer = FOnResumeBrokenTransfer;
    copy->AddRef();
    return copy;
}

bool THttpClient::CrackUrl(const std::u16string& AUrl, TURLParts& AURLParts) { return CrackUrlParts(AUrl, AURLParts); }

// Only makes up a name from a random GUID; no file is created. AExt is appended as it stands, so
// it must bring its own dot.
std::u16string THttpClient::CreateTempFileName(const std::u16string& AExt) {
    std::random_device random;
    std::uint8_t b[16];
    for (auto& byte : b) byte = static_cast<std::uint8_t>(random());
    // Marks the GUID as version 4 and, in byte 8, as the standard variant: 0xAB becomes 0x4B here,
    // and 0xC5 becomes 0x85 there.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    char guid[40];
    std::snprintf(guid, sizeof guid, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return Utf8ToUtf16(HttpTempFolder() + guid) + AExt;
}

// Builds session, connection and object name for one URL out of the current settings. On false,
// `error` holds the reason and FLastError is untouched; the caller decides how to report it.
bool THttpClient::CreateInternetConnect(const std::u16string& url, TConnection& out, std::string& error) {
    try {
        if (url.empty()) {
            error = "URL地址为空！";
            return false;
        }
        TURLParts parts;
        // The path is encoded before the split, so the parts, and with them the object name, come
        // from the encoded URL.
        if (!CrackUrlParts(EncodeUrlPath(url), parts)) {
            error = "解析URL失败！";
            return false;
        }
        if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
            error = "URL类型不是HTTP/HTTPS！";
            return false;
        }
        out.secure = platform::SameTextAscii(Utf16ToUtf8(parts.Scheme), "https");
        // Every access type other than direct and proxy falls back to the system's configuration.
        std::uint32_t access = FAccessType == hatDirectToInternet ? inet::INTERNET_OPEN_TYPE_DIRECT
                               : FAccessType == hatUseProxy       ? inet::INTERNET_OPEN_TYPE_PROXY
                                                                  : inet::INTERNET_OPEN_TYPE_PRECONFIG;
        out.session = std::make_unique<inet::TInternetSession>(Utf16ToUtf8(FAgent), access,
                                                              FAccessType == hatUseProxy ? Utf16ToUtf8(FProxy) : "");
        if (!out.session->IsOpen()) {
            out = TConnection{};
            error = "打开一个Internet连接失败:Not enough memory";
            return false;
        }
        if (FAccessType == hatUseProxy) {
            // The proxy's credentials stay with the proxy; the origin server only sees the URL's.
            if (!FProxyUser.empty())
                out.session->SetOption(inet::INTERNET_OPTION_PROXY_USERNAME, Utf16ToUtf8(FProxyUser));
            if (!FProxyPassword.empty())
                out.session->SetOption(inet::INTERNET_OPTION_PROXY_PASSWORD, Utf16ToUtf8(FProxyPassword));
        }
        // 0 means that the session keeps its own timeouts.
        if (FTimeOut != 0) {
            for (std::uint32_t option : {inet::INTERNET_OPTION_SEND_TIMEOUT, inet::INTERNET_OPTION_RECEIVE_TIMEOUT,
                                         inet::INTERNET_OPTION_DATA_SEND_TIMEOUT,
                                         inet::INTERNET_OPTION_DATA_RECEIVE_TIMEOUT})
                out.session->SetOption(option, FTimeOut);
        }
        // Built on the session, which therefore has to outlive it; TConnection declares the
        // session first so that it is destroyed last.
        out.connection = std::make_unique<inet::TInternetConnection>(*out.session, Utf16ToUtf8(parts.HostName),
                                                                    parts.Port, Utf16ToUtf8(parts.UserName),
                                                                    Utf16ToUtf8(parts.Password));
        // A request needs at least "/": an empty path with the extra information "?x=1" gives
        // "/?x=1".
        out.objectName = Utf16ToUtf8((parts.UrlPath.empty() ? u"/" : parts.UrlPath) + parts.ExtraInfo);
        return true;
    } catch (const std::exception& e) {
        out = TConnection{};
        error = std::string("[THttpClient._CreateInternetConnect]") + e.what();
        return false;
    }
}

// The request is built on c's connection, so `c` must outlive it. Only https requests carry the
// secure flag, which comes from the URL's scheme.
std::unique_ptr<inet::THttpRequest> THttpClient::OpenRequest(TConnection& c, const std::string& method) {
    std::uint32_t flags = c.secure ? inet::INTERNET_FLAG_NO_CACHE_WRITE | inet::INTERNET_FLAG_SECURE |
                                         inet::INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS
                                   : inet::INTERNET_FLAG_RELOAD | inet::INTERNET_FLAG_NO_CACHE_WRITE;
    return std::make_unique<inet::THttpRequest>(*c.connection, method, c.objectName, "HTTP/1.1", flags);
}

// Stops at the first header the request refuses. The caller's headers come last and with the
// replace flag, so they can override the content type, the range and even the user agent set here.
bool THttpClient::AddRequestHeaders(inet::THttpRequest& request, IHttpHeader* headers, std::int64_t startOffset) {
    if (!request.AddRequestHeaders(kUserAgentHeader, kAddReplace)) return false;
    if (!request.AddRequestHeaders("Content-type:application/octet-stream", kAddReplace)) return false;
    if (startOffset > 0) {
        if (!request.AddRequestHeaders("Accept-Ranges:bytes", kAddReplace)) return false;
        // An open range: an offset of 1000 sends "bytes=1000-", everything from byte 1000 on. An
        // offset of 0 asks for the whole without a Range header.
        if (!request.AddRequestHeaders("Range:bytes=" + std::to_string(startOffset) + "-", kAddReplace))
            return false;
    }
    if (!headers) return true;
    for (std::int32_t i = 0; i < headers->GetCount(); ++i) {
        std::string name = std::string(platform::TrimChars(Utf16ToUtf8(headers->GetName(i))));
        // A blank name would produce the malformed line ":value".
        if (name.empty()) continue;
        if (!request.AddRequestHeaders(name + ":" + Utf16ToUtf8(headers->GetValue(i)), kAddReplace)) return false;
    }
    return true;
}

// Only 200 and 206 count as success; any other status uses up an attempt just as a failed send
// does, and the next one follows without a pause. Success doesn't clear FLastError, so after a
// retry it may still hold an earlier attempt's text: go by the result.
bool THttpClient::SendWithRetries(inet::THttpRequest& request, std::string_view body, std::uint32_t& systemCode) {
    // A setting of 0 still sends once.
    std::uint32_t attempts = FDownloadRequestTimes < 1 ? 1 : FDownloadRequestTimes;
    systemCode = 0;
    for (std::uint32_t attempt = 0; attempt < attempts; ++attempt) {
        if (request.Send(body)) {
            // Clears the code an earlier failed send may have left, since this time the server
            // answered.
            systemCode = 0;
            // Stays 0 if the status can't be read, which then counts as a failure.
            std::uint32_t status = 0;
            request.QueryStatusCode(status);
            if (status == 200 || status == 206) return true;
            std::string statusText;
            if (request.QueryStatusText(statusText)) SetLastError("[" + std::to_string(status) + "]" + statusText);
            else SetLastError("");
        } else {
            systemCode = request.LastError().code;
            SetLastError("[" + std::to_string(request.LastError().code) + "]" + request.LastError().text);
        }
    }
    return false;
}

// The common path of all requests. `response`, `request` and both header objects may be null.
// After a failure while reading, `response` keeps the part already written.
bool THttpClient::HttpRequest(const std::string& method, const std::u16string& url, IStream* response,
                              IStream* request, IHttpHeader* resHeaders, IHttpHeader* reqHeaders) {
    try {
        // Emptied before anything can fail, so that a failed request never leaves the content of
        // an earlier one.
        if (response) {
            response->SetSize(0);
            response->Seek(0, STREAM_SEEK_SET, nullptr);
        }
        // Declared before `req`, which uses its connection and so must be destroyed first.
        TConnection c;
        std::string error;
        if (!CreateInternetConnect(url, c, error)) {
            SetLastError(error);
            return false;
        }
        auto req = OpenRequest(c, method);
        if (!AddRequestHeaders(*req, reqHeaders, 0)) {
            SetLastError("组织请求头失败！");
            return false;
        }
        // Read into memory as a whole because each attempt sends it again, and a stream would be
        // at its end after the first.
        std::string body = ReadRequestBody(request);
        std::uint32_t systemCode = 0;
        if (!SendWithRetries(*req, body, systemCode)) {
            // Puts the step in front of the text that the last attempt left.
            SetLastError("发送请求失败:" + FLastError);
            return false;
        }
        if (resHeaders) {
            std::string raw;
            if (!req->QueryRawHeaders(raw)) {
                SetLastError("获取响应头失败:" + req->LastError().text);
                return false;
            }
            resHeaders->LoadRawHeaders(raw.c_str(), 0);
            // Reset first, so that a reused header object doesn't keep the date of an earlier
            // response when this one has none.
            resHeaders->SetLastModified(0);
            std::time_t modified = 0;
            if (req->QueryLastModified(modified)) resHeaders->SetLastModified(UnixToDateTime(modified));
        }
        // A HEAD response has no body; the comparison ignores case, so "head" stops here too.
        if (platform::UpperAscii(method) == "HEAD") return true;
        // With a buffer of 0 bytes each read would return nothing and pass for the end of the
        // body.
        if (FDownloadBufferSize == 0) {
            SetLastError("创建缓冲区失败:" + std::string("Not enough memory"));
            return false;
        }
        std::string buffer(FDownloadBufferSize, '\0');
        for (;;) {
            std::uint32_t n = 0;
            if (!req->Read(buffer.data(), FDownloadBufferSize, n)) {
                SetLastError("读取响应报文失败：" + req->LastError().text);
                return false;
            }
            // Zero bytes mark the end. Without a response stream the body is still read to its end
            // and dropped, so a broken transfer is reported all the same.
            if (n == 0) return true;
            if (response) {
                std::uint32_t written = 0;
                HRESULT hr = response->Write(buffer.data(), n, &written);
                // A short write fails too, even if the stream reports success; E_FAIL then stands
                // in for the missing error code.
                if (hr < 0 || written != n) {
                    SetLastError("将响应报文写入流失败：" + OleErrorText(hr < 0 ? hr : E_FAIL));
                    return false;
                }
            }
        }
    } catch (const std::exception& e) {
        SetLastError(std::string("[THttpClient._HttpRequest]") + e.what());
        return false;
    }
}

// With `textResponse` the body is collected in memory and `response` is ignored; otherwise it goes
// straight to the stream.
bool THttpClient::TextRequest(const std::string& method, const std::u16string& url, IHttpHeader* reqHeaders,
                              IHttpHeader* resHeaders, IStream* request, std::u16string* textResponse,
                              IStream* response) {
    if (!textResponse) return HttpRequest(method, url, response, request, resHeaders, reqHeaders);
    // Cleared at once, then set even when the request fails, so the caller may find part of a
    // body. The bytes are read as UTF-8, whatever charset the server names.
    textResponse->clear();
    TIntfPtr<TBytesStream> collected(new TBytesStream());
    bool ok = HttpRequest(method, url, collected.get(), request, resHeaders, reqHeaders);
    *textResponse = Utf8ToUtf16(collected->Bytes());
    return ok;
}

// True only if the server answers HEAD with 200 or 206; a reachable server that answers 404 gives
// false.
bool THttpClient::TestConnection(const std::u16string& AURL, IHttpHeader* ReqHeaders) {
    return HttpRequest("HEAD", AURL, nullptr, nullptr, nullptr, ReqHeaders);
}

bool THttpClient::Get(const std::u16string& URL, IHttpHeader* ReqHeaders, IHttpHeader* ResHeaders,
                      std::u16string& AResponse) {
    return TextRequest("GET", URL, ReqHeaders, ResHeaders, nullptr, &AResponse, nullptr);
}

bool THttpClient::Get(const std::u16string& URL, IHttpHeader* ReqHeaders, IHttpHeader* ResHeaders,
                      IStream* AResponse) {
    return TextRequest("GET", URL, ReqHeaders, ResHeaders, nullptr, nullptr, AResponse);
}

bool THttpClient::Post(const std::u16string& URL, IHttpHeader* ReqHeaders, IHttpHeader* ResHeaders,
                       const std::u16string& ARequest, std::u16string& AResponse) {
    // The text is sent as UTF-8 bytes; the holder keeps the stream alive through the synchronous
    // call.
    TIntfPtr<TBytesStream> body(new TBytesStream(Utf16ToUtf8(ARequest)));
    return TextRequest("POST", URL, ReqHeaders, ResHeaders, body.get(), &AResponse, nullptr);
}

bool THttpClient::Post(const std::u16string& URL, IHttpHeader* ReqHeaders, IHttpHeader* ResHeaders,
                       IStream* ARequest, std::u16string& AResponse) {
    return TextRequest("POST", URL, ReqHeaders, ResHeaders, ARequest, &AResponse, nullptr);
}

bool THttpClient::Post(const std::u16string& URL, IHttpHeader* ReqHeaders, IHttpHeader* ResHeaders,
                       const std::u16string& ARequest, IStream* AResponse) {
    TIntfPtr<TBytesStream> body(new TBytesStream(Utf16ToUtf8(ARequest)));
    return TextRequest("POST", URL, ReqHeaders, ResHeaders, body.get(), nullptr, AResponse);
}

bool THttpClient::Post(const std::u16string& URL, IHttpHeader* ReqHeaders, IHttpHeader* ResHeaders,
                       IStream* ARequest, IStream* AResponse) {
    return TextRequest("POST", URL, ReqHeaders, ResHeaders, ARequest, nullptr, AResponse);
}

// The method is passed on as written, and even an empty ARequest goes through a body stream.
bool THttpClient::Request(const std::u16string& Method, const std::u16string& URL, IHttpHeader* ReqHeaders,
                          IHttpHeader* ResHeaders, const std::u16string& ARequest, std::u16string& Response) {
    TIntfPtr<TBytesStream> body(new TBytesStream(Utf16ToUtf8(ARequest)));
    return TextRequest(Utf16ToUtf8(Method), URL, ReqHeaders, ResHeaders, body.get(), &Response, nullptr);
}

// The lock covers both the test and the creation, so two first callers can't make two clients. All
// callers share its settings and last error; Clone gives one that can be changed alone.
TIntfPtr<IHttpClient> GetHttpClient() {
    std::lock_guard<std::mutex> guard(gSharedLock);
    if (!gShared) gShared = TIntfPtr<IHttpClient>(new THttpClient());
    return gShared;
}

// Drops only this reference; pointers already handed out keep their client.
void ResetHttpClientForTests() {
    std::lock_guard<std::mutex> guard(gSharedLock);
    gShared.reset();
}
