/*
 * Plain in-memory holders for requests, responses and upload bodies, handed to callers as
 * reference-counted interfaces by the create functions at the end. In requests, responses and post
 * data each accessor copies a value in or out under that object's own mutex, so a caller is never
 * left holding a reference into guarded state. A lock lasts for one call only: a sequence such as
 * reading the headers, editing them and setting them again is not atomic. Nothing here sends or
 * checks anything.
 */
#include "engine/CefRequest.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include "platform/CodePage.h"

namespace engine {
namespace {

// Holds either bytes or a file name: the setters go through SetToEmpty first, so the payload of
// the former kind never lingers beside the new one. There is no mutex at this level, so an element
// shared between threads needs its writes finished before others read it.
class TCefPostDataElement : public CefRefCounted<ICefPostDataElement> {
public:
    TCefPostDataElementType GetType() const override { return type_; }
    void SetToEmpty() override { type_ = PDE_TYPE_EMPTY; bytes_.clear(); file_.clear(); }
    // Copies the buffer, so the caller may free it afterwards. A size of 0 still gives
    // PDE_TYPE_BYTES, with a count of 0.
    void SetToBytes(const void* bytes, size_t size) override {
        SetToEmpty();
        type_ = PDE_TYPE_BYTES;
        bytes_.assign(static_cast<const char*>(bytes), size);
    }
    // Only records the name; the file is not opened, and GetBytesCount stays 0 for such an
    // element.
    void SetToFile(const std::string& fileName) override { SetToEmpty(); type_ = PDE_TYPE_FILE; file_ = fileName; }
    size_t GetBytesCount() const override { return bytes_.size(); }
    // With 10 bytes stored and a size of 4, the first 4 are copied and 4 is returned. No read
    // position is kept, so a second call starts at the first byte again; size the buffer with
    // GetBytesCount to get everything.
    size_t GetBytes(void* dst, size_t size) const override {
        const size_t n = std::min(size, bytes_.size());
        if (n) std::memcpy(dst, bytes_.data(), n);
        return n;
    }
    std::string GetFile() const override { return file_; }
private:
    TCefPostDataElementType type_ = PDE_TYPE_EMPTY;
    std::string bytes_;
    std::string file_;
};

class TCefPostData : public CefRefCounted<ICefPostData> {
public:
    size_t GetElementCount() const override { std::lock_guard g(lock_); return elements_.size(); }
    // The vector is a copy but its elements are shared: adding to it leaves this object alone,
    // while changing an element shows up here too.
    std::vector<CefRefPtr<ICefPostDataElement>> GetElements() const override { std::lock_guard g(lock_); return elements_; }
    // Null is dropped, so readers of GetElements meet no null entries; the same element added
    // twice is kept twice.
    void AddElement(CefRefPtr<ICefPostDataElement> e) override { std::lock_guard g(lock_); if (e) elements_.push_back(e); }
    void RemoveElements() override { std::lock_guard g(lock_); elements_.clear(); }
private:
    mutable std::mutex lock_;
    std::vector<CefRefPtr<ICefPostDataElement>> elements_;
};

// Requests and responses may be read on the IO thread while the main thread looks at them.
class TCefRequest : public CefRefCounted<ICefRequest> {
public:
    std::string GetUrl() const override { std::lock_guard g(lock_); return url_; }
    void SetUrl(const std::string& v) override { std::lock_guard g(lock_); url_ = v; }
    std::string GetMethod() const override { std::lock_guard g(lock_); return method_; }
    void SetMethod(const std::string& v) override { std::lock_guard g(lock_); method_ = v; }
    // Hands out the shared body object, null until one is set. This lock guards the pointer only;
    // the body's contents are under its own lock.
    CefRefPtr<ICefPostData> GetPostData() const override { std::lock_guard g(lock_); return post_; }
    void SetPostData(CefRefPtr<ICefPostData> v) override { std::lock_guard g(lock_); post_ = v; }
    TCefStringMultimap GetHeaderMap() const override { std::lock_guard g(lock_); return headers_; }
    void SetHeaderMap(const TCefStringMultimap& v) override { std::lock_guard g(lock_); headers_ = v; }
    int GetFlags() const override { std::lock_guard g(lock_); return flags_; }
    void SetFlags(int v) override { std::lock_guard g(lock_); flags_ = v; }
    std::string GetFirstPartyForCookies() const override { std::lock_guard g(lock_); return firstParty_; }
    void SetFirstPartyForCookies(const std::string& v) override { std::lock_guard g(lock_); firstParty_ = v; }
    TCefResourceType GetResourceType() const override { std::lock_guard g(lock_); return type_; }
    void SetResourceType(TCefResourceType v) override { std::lock_guard g(lock_); type_ = v; }
private:
    mutable std::mutex lock_;
    // SetPostData leaves the method alone, so a request with a body stays "GET" until SetMethod is
    // called.
    std::string url_, method_ = "GET", firstParty_;
    CefRefPtr<ICefPostData> post_;
    TCefStringMultimap headers_;
    int flags_ = UR_FLAG_NONE;
    TCefResourceType type_ = RT_OTHER;
};

// The MIME type and the headers are stored apart: SetMimeType adds no header, and setting a header
// does not change GetMimeType.
class TCefResponse : public CefRefCounted<ICefResponse> {
public:
    int GetStatus() const override { std::lock_guard g(lock_); return status_; }
    void SetStatus(int v) override { std::lock_guard g(lock_); status_ = v; }
    std::string GetStatusText() const override { std::lock_guard g(lock_); return statusText_; }
    void SetStatusText(const std::string& v) override { std::lock_guard g(lock_); statusText_ = v; }
    std::string GetMimeType() const override { std::lock_guard g(lock_); return mime_; }
    void SetMimeType(const std::string& v) override { std::lock_guard g(lock_); mime_ = v; }
    // Scans in stored order. With ("Set-Cookie", "a") and ("set-cookie", "b") stored, any casing
    // of the name gives "a"; repeated values need GetHeaderMap.
    std::string GetHeader(const std::string& name) const override {
        std::lock_guard g(lock_);
        for (const auto& [k, v] : headers_)
            if (platform::SameTextAscii(k, name)) return v;
        // A header stored with an empty value gives the same answer as an absent one.
        return {};
    }
    TCefStringMultimap GetHeaderMap() const override { std::lock_guard g(lock_); return headers_; }
    void SetHeaderMap(const TCefStringMultimap& v) override { std::lock_guard g(lock_); headers_ = v; }
private:
    mutable std::mutex lock_;
    int status_ = 0;
    std::string statusText_, mime_;
    TCefStringMultimap headers_;
};

}  // namespace

// The classes above sit in an unnamed namespace, so other files can make these objects only
// through these four functions.
CefRefPtr<ICefPostDataElement> CefPostDataElementCreate() { return CefRefPtr<ICefPostDataElement>(new TCefPostDataElement); }
CefRefPtr<ICefPostData> CefPostDataCreate() { return CefRefPtr<ICefPostData>(new TCefPostData); }
CefRefPtr<ICefRequest> CefRequestCreate() { return CefRefPtr<ICefRequest>(new TCefRequest); }
CefRefPtr<ICefResponse> CefResponseCreate() { return CefRefPtr<ICefResponse>(new TCefResponse); }

}  // namespace engine
