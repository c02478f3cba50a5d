/*
 * Defines the contract between an HTTP client and its callers: settings, plain requests, and a
 * file download that reports back while it runs. A caller passes one IHttpHeader with the headers
 * to send and another to receive those of the answer, and takes the body as text or through a
 * stream. DownloadFile has two ways to call back: TDownloadNotifyEvent carries a THttpDownloadInfo
 * snapshot and lets the receiver abort, and TOnResumeBrokenTransfer lets it change the target or
 * the start offset. Both run inside the call, so a receiver must not keep the references it is
 * given.
 */
#pragma once
// The HTTP client interface: its enumerations, records and the two interfaces. Every text
// that crosses these interfaces is UTF-16.
#include <cstdint>
#include <string>

#include "public/base/Http/HttpStream.h"
#include "shared/Interface.h"

// Days since 1899-12-30, as the system keeps dates; 0 = none.
using TDateTime = double;

enum THttpAccessType : std::uint8_t { hatDirectToInternet = 0, hatUsePreConfig = 1, hatUseProxy = 2 };

// The scheme numbers of the URL cracker.
inline constexpr std::uint32_t INTERNET_SCHEME_UNKNOWN = 0xFFFFFFFFu;
inline constexpr std::uint32_t INTERNET_SCHEME_FTP = 1;
inline constexpr std::uint32_t INTERNET_SCHEME_GOPHER = 2;
inline constexpr std::uint32_t INTERNET_SCHEME_HTTP = 3;
inline constexpr std::uint32_t INTERNET_SCHEME_HTTPS = 4;
inline constexpr std::uint32_t INTERNET_SCHEME_FILE = 5;
inline constexpr std::uint32_t INTERNET_SCHEME_NEWS = 6;
inline constexpr std::uint32_t INTERNET_SCHEME_MAILTO = 7;

// In a namespace of its own: the native plug-in protocol has a TURLParts of another shape, and
// both live in the framework library.
namespace cvhttp {
// A fresh record holds nScheme 0, which is none of the INTERNET_SCHEME_ numbers above: unknown is
// 0xFFFFFFFF, not 0.
struct TURLParts {
    std::uint32_t nScheme = 0;
    std::u16string Scheme;
    std::u16string HostName;
    std::uint16_t Port = 0;
    std::u16string UserName;
    std::u16string Password;
    std::u16string UrlPath;
    std::u16string ExtraInfo;  // query and fragment, beginning with "?" or "#"
};
}  // namespace cvhttp
using cvhttp::TURLParts;

// A download goes from dsBefore through any number of dsExecuting reports. dsFail marks a failure
// the download detects itself, dsError a thrown exception. dsComplete comes last in either case,
// so it means that the call is over, not that it succeeded; Result tells that.
enum TFileTranState : std::uint8_t { dsBefore = 0, dsExecuting = 1, dsComplete = 2, dsFail = 3, dsError = 4 };

// Progress of one download, handed to its callback. The two short texts are UTF-8 cut to
// 16 bytes on a character boundary.
struct THttpDownloadInfo {
    std::uint8_t Flag = 1;
    TFileTranState State = dsBefore;
    // Includes the part kept from an earlier run: resuming at 134464 and receiving 65536 bytes
    // gives 200000.
    std::int64_t WorkCount = 0;
    // The size the server announced, or 0 when it gave none, so a percentage needs a check before
    // the division.
    std::int64_t Count = 0;
    // The AParam of DownloadFile, unless the resume callback has replaced it through its own
    // reference.
    void* Param = nullptr;
    // Filled for dsFail and dsError, empty for the other states.
    std::u16string StatusText;
    // Milliseconds; -1 when the size is unknown or more has arrived than was announced. A download
    // sends 0 until its first estimate.
    std::int64_t LeftTime = -1;
    std::string LeftTimeStr;
    // Bytes per second over the last measuring window, not an average since the start.
    std::int64_t Speed = 0;
    std::string SpeedStr;
    // True when no body had to be read: the target already matches the server's file, or the
    // partial file was already whole.
    bool NoUpdate = false;
    // 0 after success, 1 after an abort during the transfer, otherwise -1. A dsExecuting report
    // therefore shows -1 without anything having failed.
    std::int32_t Result = -1;
};

// Declared ahead because the signature of the resume callback names both interfaces before their
// definitions.
class IHttpClient;
class IHttpHeader;

// Callbacks bound to an object: {function, object}; unassigned while Code is null.
struct TDownloadNotifyEvent {
    // Abort arrives false in each report. Once a receiver sets it, the download remembers it, and
    // a later report cannot take it back.
    void (*Code)(void* Data, const THttpDownloadInfo& AInfo, bool& Abort) = nullptr;
    void* Data = nullptr;
    explicit operator bool() const { return Code != nullptr; }
};

struct TOnResumeBrokenTransfer {
    // AUrl holds the object part of the address, not the whole URL. Changes to AFileName, AParam
    // and AHeader take effect in any case; those to AUrl, the two sizes and the resume flag count
    // only when bHandled is set.
    void (*Code)(void* Data, IHttpClient* Sender, std::u16string& AUrl, std::u16string& AFileName,
                 void*& AParam, const std::u16string& AMethod, TIntfPtr<IHttpHeader>& AHeader,
                 std::uint32_t& dwStartSize, std::uint32_t& dwContentLen,
                 bool& ANeedResumeBrokenTransfer, bool& bHandled) = nullptr;
    void* Data = nullptr;
    explicit operator bool() const { return Code != nullptr; }
};

// A list of header name/value pairs. The client calls GetCount, GetName, GetValue (request
// headers), SetLastModified and LoadRawHeaders (response headers); the order is fixed.
class IHttpHeader : public IInterface {
public:
    static constexpr TGUID IID = {0x29860DBB, 0x1EF2, 0x4C14, {0xB5, 0x06, 0xF1, 0x4F, 0x6E, 0xF9, 0x44, 0xF2}};

    virtual std::int32_t GetCount() = 0;                                           // 1
    virtual std::u16string GetName(std::int32_t index) = 0;                        // 2
    virtual void SetName(std::int32_t index, const std::u16string& name) = 0;      // 3
    virtual std::u16string GetValue(std::int32_t index) = 0;                       // 4
    virtual void SetValue(std::int32_t index, const std::u16string& value) = 0;    // 5
    virtual std::int32_t Add(const std::u16string& name, const std::u16string& value) = 0;  // 6
    virtual void Delete(std::int32_t index) = 0;                                   // 7
    virtual void Clear() = 0;                                                      // 8
    virtual std::int32_t IndexOf(const std::u16string& name) = 0;                  // 9
    // Days, not seconds: the Unix time 0 is 25569.0, and twelve hours later is 25569.5.
    virtual void SetLastModified(TDateTime value) = 0;                             // 10
    virtual TDateTime GetLastModified() = 0;                                       // 11
    virtual std::u16string GetValueByName(const std::u16string& name) = 0;         // 12
    virtual void SetValueByName(const std::u16string& name, const std::u16string& value) = 0;  // 13
    virtual std::u16string GetStatusLine() = 0;                                    // 14
    virtual std::u16string GetRawText() = 0;                                       // 15
    virtual void LoadRawHeaders(const char* raw, std::int32_t reserved) = 0;       // 16
    virtual void Assign(IHttpHeader* source) = 0;                                  // 17

protected:
    // Protected and not virtual, so nobody can delete the object through this interface; its
    // lifetime belongs to the reference count.
    ~IHttpHeader() = default;
};

class IHttpClient : public IInterface {
public:
    static constexpr TGUID IID = {0x17447337, 0x0737, 0x4A11, {0x98, 0x1B, 0x73, 0xC8, 0x85, 0x59, 0x8D, 0xCD}};

    virtual std::u16string GetAgent() = 0;
    virtual THttpAccessType GetAccessType() = 0;
    virtual std::uint32_t GetTimeOut() = 0;
    virtual std::u16string GetProxy() = 0;
    virtual std::u16string GetProxyUser() = 0;
    virtual std::u16string GetProxyPassword() = 0;
    virtual std::int64_t GetMaxDownloadSize() = 0;
    virtual std::uint32_t GetDownloadBufferSize() = 0;
    virtual std::uint32_t GetDownloadRequestTimes() = 0;
    virtual bool GetResumeBrokenTransfer() = 0;
    virtual TOnResumeBrokenTransfer GetOnResumeBrokenTransfer() = 0;
    virtual std::u16string LastError() = 0;
    virtual void SetAgent(const std::u16string& value) = 0;
    virtual void SetAccessType(THttpAccessType value) = 0;
    virtual void SetTimeOut(std::uint32_t value) = 0;
    virtual void SetProxy(const std::u16string& value) = 0;
    virtual void SetProxyUser(const std::u16string& value) = 0;
    virtual void SetProxyPassword(const std::u16string& value) = 0;
    virtual void SetMaxDownloadSize(std::int64_t value) = 0;
    virtual void SetDownloadBufferSize(std::uint32_t value) = 0;
    virtual void SetDownloadRequestTimes(std::uint32_t value) = 0;
    virtual void SetResumeBrokenTransfer(bool value) = 0;
    virtual void SetOnResumeBrokenTransfer(TOnResumeBrokenTransfer value) = 0;
    // A new reference owned by the caller.
    virtual IHttpClient* Clone() = 0;
    virtual void Clear() = 0;
    virtual bool TestConnection(const std::u16string& AURL, IHttpHeader* ReqHeaders) = 0;
    virtual bool CrackUrl(const std::u16string& AUrl, TURLParts& AURLParts) = 0;
    virtual std::u16string CreateTempFileName(const std::u16string& AExt) = 0;
    // Blocks until the download has ended and returns the same code as THttpDownloadInfo::Result.
    // The data arrives in a file beside AFileName and takes that name only when complete, so an
    // existing file survives a failed attempt.
    virtual std::int32_t DownloadFile(const std::u16string& AUrl, const std::u16string& AFileName,
                                      TDownloadNotifyEvent ADownloadNotify, void* AParam,
                                      IHttpHeader* AHeaders) = 0;
    virtual bool DeleteDownloadFile(const std::u16string& AFileName) = 0;
    virtual std::u16string GetDownloadConfigFile(const std::u16string& ADownloadFile) = 0;
    virtual std::u16string GetTempDownloadFile(const std::u16string& ADownloadFile) = 0;
    virtual std::uint32_t GetDownloadFileSize(const std::u16string& ADownloadFile) = 0;
    // The two Get overloads differ only in where the body goes. Content that is not text needs the
    // stream form, since text crosses here as UTF-16.
    virtual bool Get(const std::u16string& URL, IHttpHeader* ReqHeaders, IHttpHeader* ResHeaders,
                     std::u16string& AResponse) = 0;
    virtual bool Get(const std::u16string& URL, IHttpHeader* ReqHeaders, IHttpHeader* ResHeaders,
                     IStream* AResponse) = 0;
    // The four Post overloads combine text or stream for the request with text or stream for the
    // answer.
    virtual bool Post(const std::u16string& URL, IHttpHeader* ReqHeaders, IHttpHeader* ResHeaders,
                      const std::u16string& ARequest, std::u16string& AResponse) = 0;
    virtual bool Post(const std::u16string& URL, IHttpHeader* ReqHeaders, IHttpHeader* ResHeaders,
                      IStream* ARequest, std::u16string& AResponse) = 0;
    virtual bool Post(const std::u16string& URL, IHttpHeader* ReqHeaders, IHttpHeader* ResHeaders,
                      const std::u16string& ARequest, IStream* AResponse) = 0;
    virtual bool Post(const std::u16string& URL, IHttpHeader* ReqHeaders, IHttpHeader* ResHeaders,
                      IStream* ARequest, IStream* AResponse) = 0;
    virtual bool Request(const std::u16string& Method, const std::u16string& URL, IHttpHeader* ReqHeaders,
                         IHttpHeader* ResHeaders, const std::u16string& ARequest,
                         std::u16string& Response) = 0;

protected:
    ~IHttpClient() = default;
};
