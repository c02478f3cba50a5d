#pragma once
// The HTTP client: every operation is synchronous, answers success as a Boolean (or, for a
// download, an integer) and keeps the text of the last failure; none raises to its caller.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "public/base/Http/HttpClientIntf.h"
#include "public/base/Http/InetFacade.h"

class THttpClient : public TInterfacedObject<IHttpClient> {
public:
    THttpClient();

    std::u16string GetAgent() override { return FAgent; }
    THttpAccessType GetAccessType() override { return FAccessType; }
    std::uint32_t GetTimeOut() override { return FTimeOut; }
    std::u16string GetProxy() override { return FProxy; }
    std::u16string GetProxyUser() override { return FProxyUser; }
    std::u16string GetProxyPassword() override { return FProxyPassword; }
    std::int64_t GetMaxDownloadSize() override { return FMaxDownloadSize; }
    std::uint32_t GetDownloadBufferSize() override { return FDownloadBufferSize; }
    std::uint32_t GetDownloadRequestTimes() override { return FDownloadRequestTimes; }
    bool GetResumeBrokenTransfer() override { return FResumeBrokenTransfer; }
    TOnResumeBrokenTransfer GetOnResumeBrokenTransfer() override { return FOnResumeBrokenTransfer; }
    std::u16string LastError() override;
    void SetAgent(const std::u16string& value) override { FAgent = value; }
    void SetAccessType(THttpAccessType value) override { FAccessType = value; }
    void SetTimeOut(std::uint32_t value) override { FTimeOut = value; }
    void SetProxy(const std::u16string& value) override { FProxy = value; }
    void SetProxyUser(const std::u16string& value) override { FProxyUser = value; }
    void SetProxyPassword(const std::u16string& value) override { FProxyPassword = value; }
    void SetMaxDownloadSize(std::int64_t value) override { FMaxDownloadSize = value; }
    void SetDownloadBufferSize(std::uint32_t value) override { FDownloadBufferSize = value; }
    void SetDownloadRequestTimes(std::uint32_t value) override { FDownloadRequestTimes = value; }
    void SetResumeBrokenTransfer(bool value) override { FResumeBrokenTransfer = value; }
    void SetOnResumeBrokenTransfer(TOnResumeBrokenTransfer value) override { FOnResumeBrokenTransfer = value; }
    IHttpClient* Clone() override;
    void Clear() override;
    bool TestConnection(const std::u16string& AURL, IHttpHeader* ReqHeaders) override;
    bool CrackUrl(const std::u16string& AUrl, TURLParts& AURLParts) override;
    std::u16string CreateTempFileName(const std::u16string& AExt) override;
    std::int32_t DownloadFile(const std::u16string& AUrl, const std::u16string& AFileName,
                              TDownloadNotifyEvent ADownloadNotify, void* AParam, IHttpHeader* AHeaders) override;
    bool DeleteDownloadFile(const std::u16string& AFileName) override;
    std::u16string GetDownloadConfigFile(const std::u16string& ADownloadFile) override;
    std::u16string GetTempDownloadFile(const std::u16string& ADownloadFile) override;
    std::uint32_t GetDownloadFileSize(const std::u16string& ADownloadFile) override;
    bool Get(const std::u16string& URL, IHttpHeader* ReqHeaders, IHttpHeader* ResHeaders,
             std::u16string& AResponse) override;
    bool Get(const std::u16string& URL, IHttpHeader* ReqHeaders, IHttpHeader* ResHeaders, IStream* AResponse) override;
    bool Post(const std::u16string& URL, IHttpHeader* ReqHeaders, IHttpHeader* ResHeaders,
              const std::u16string& ARequest, std::u16string& AResponse) override;
    bool Post(const std::u16string& URL, IHttpHeader* ReqHeaders, IHttpHeader* ResHeaders, IStream* ARequest,
              std::u16string& AResponse) override;
    bool Post(const std::u16string& URL, IHttpHeader* ReqHeaders, IHttpHeader* ResHeaders,
              const std::u16string& ARequest, IStream* AResponse) override;
    bool Post(const std::u16string& URL, IHttpHeader* ReqHeaders, IHttpHeader* ResHeaders, IStream* ARequest,
              IStream* AResponse) override;
    bool Request(const std::u16string& Method, const std::u16string& URL, IHttpHeader* ReqHeaders,
                 IHttpHeader* ResHeaders, const std::u16string& ARequest, std::u16string& Response) override;

private:
    friend class TDownloadJob;

    // One open connection: the session and connection of a URL, whether it is https, and
    // the object name (path and extra information) to request.
    struct TConnection {
        std::unique_ptr<inet::TInternetSession> session;
        std::unique_ptr<inet::TInternetConnection> connection;
        bool secure = false;
        std::string objectName;
    };

    bool CreateInternetConnect(const std::u16string& url, TConnection& out, std::string& error);
    std::unique_ptr<inet::THttpRequest> OpenRequest(TConnection& c, const std::string& method);
    bool AddRequestHeaders(inet::THttpRequest& request, IHttpHeader* headers, std::int64_t startOffset);
    // Sends with up to DownloadRequestTimes attempts; the last attempt's failure is left in
    // LastError, and the facade's error code of a send that failed in `systemCode` (0 when
    // the server answered).
    bool SendWithRetries(inet::THttpRequest& request, std::string_view body, std::uint32_t& systemCode);
    bool HttpRequest(const std::string& method, const std::u16string& url, IStream* response, IStream* request,
                     IHttpHeader* resHeaders, IHttpHeader* reqHeaders);
    bool TextRequest(const std::string& method, const std::u16string& url, IHttpHeader* reqHeaders,
                     IHttpHeader* resHeaders, IStream* request, std::u16string* textResponse, IStream* response);
    void SetLastError(std::string text) { FLastError = std::move(text); }
    std::int32_t DownloadOnce(const std::u16string& AUrl, const std::u16string& AFileName,
                              TDownloadNotifyEvent ADownloadNotify, void* AParam, IHttpHeader* AHeaders);

    std::u16string FAgent;
    THttpAccessType FAccessType = hatUsePreConfig;
    std::uint32_t FTimeOut = 0;
    std::u16string FProxy;
    std::u16string FProxyUser;
    std::u16string FProxyPassword;
    std::int64_t FMaxDownloadSize = 0;
    std::uint32_t FDownloadBufferSize = 0;
    std::uint32_t FDownloadRequestTimes = 0;
    std::uint32_t FDownloadRetryTimes = 0;
    bool FResumeBrokenTransfer = false;
    TOnResumeBrokenTransfer FOnResumeBrokenTransfer;
    std::string FLastError;  // UTF-8
};

// The process-wide client, made with its defaults on first use.
TIntfPtr<IHttpClient> GetHttpClient();
// Tests: drop the shared client so that the next call makes a new one.
void ResetHttpClientForTests();

// The temporary folder, with a trailing "/": $TEMP, else $TMPDIR, else /tmp; read once.
std::string HttpTempFolder();

// The system's dates: days since 1899-12-30 to and from seconds since 1970 (UTC).
TDateTime UnixToDateTime(std::int64_t seconds);
std::int64_t DateTimeToUnix(TDateTime value);
