#pragma once
// Requests with their post data, and responses, as resource handlers and URL requests see them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "engine/CefBase.h"

namespace engine {

// Ordered name/value pairs; a name may repeat; names compared exactly.
using TCefStringMultimap = std::vector<std::pair<std::string, std::string>>;

enum TCefPostDataElementType { PDE_TYPE_EMPTY = 0, PDE_TYPE_BYTES, PDE_TYPE_FILE };

// Resource types as the engine tells them; only the kinds the browser side needs are told apart.
enum TCefResourceType { RT_MAIN_FRAME = 0, RT_SUB_FRAME, RT_STYLESHEET, RT_SCRIPT, RT_IMAGE, RT_OTHER = 99 };

// Request flags.
enum : int { UR_FLAG_NONE = 0, UR_FLAG_SKIP_CACHE = 1, UR_FLAG_ALLOW_CACHED_CREDENTIALS = 2 };

class ICefPostDataElement : public ICefBase {
public:
    virtual TCefPostDataElementType GetType() const = 0;
    virtual void SetToEmpty() = 0;
    virtual void SetToBytes(const void* bytes, size_t size) = 0;
    virtual void SetToFile(const std::string& fileName) = 0;
    virtual size_t GetBytesCount() const = 0;
    // Copies at most `size` bytes; answers how many.
    virtual size_t GetBytes(void* dst, size_t size) const = 0;
    virtual std::string GetFile() const = 0;
};

class ICefPostData : public ICefBase {
public:
    virtual size_t GetElementCount() const = 0;
    virtual std::vector<CefRefPtr<ICefPostDataElement>> GetElements() const = 0;
    virtual void AddElement(CefRefPtr<ICefPostDataElement> element) = 0;
    virtual void RemoveElements() = 0;
};

class ICefRequest : public ICefBase {
public:
    virtual std::string GetUrl() const = 0;
    virtual void SetUrl(const std::string& url) = 0;
    virtual std::string GetMethod() const = 0;
    virtual void SetMethod(const std::string& method) = 0;
    virtual CefRefPtr<ICefPostData> GetPostData() const = 0;
    virtual void SetPostData(CefRefPtr<ICefPostData> postData) = 0;
    virtual TCefStringMultimap GetHeaderMap() const = 0;
    virtual void SetHeaderMap(const TCefStringMultimap& headers) = 0;
    virtual int GetFlags() const = 0;
    virtual void SetFlags(int flags) = 0;
    virtual std::string GetFirstPartyForCookies() const = 0;
    virtual void SetFirstPartyForCookies(const std::string& url) = 0;
    virtual TCefResourceType GetResourceType() const = 0;
    virtual void SetResourceType(TCefResourceType type) = 0;
};

class ICefResponse : public ICefBase {
public:
    virtual int GetStatus() const = 0;
    virtual void SetStatus(int status) = 0;
    virtual std::string GetStatusText() const = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual std::string GetMimeType() const = 0;
    virtual void SetMimeType(const std::string& mimeType) = 0;
    // First value of the header, "" when absent (names compared without regard to case).
    virtual std::string GetHeader(const std::string& name) const = 0;
    virtual TCefStringMultimap GetHeaderMap() const = 0;
    virtual void SetHeaderMap(const TCefStringMultimap& headers) = 0;
};

CefRefPtr<ICefPostDataElement> CefPostDataElementCreate();
CefRefPtr<ICefPostData> CefPostDataCreate();
CefRefPtr<ICefRequest> CefRequestCreate();
CefRefPtr<ICefResponse> CefResponseCreate();

}  // namespace engine
