#pragma once
// The contract between the native scheme and a plug-in library: the record, the interfaces
// (in their fixed method order) and the two entries. Both sides are built by this project with
// one compiler, so the interfaces are C++ abstract classes and the values are C++ values:
// - `WideString` is an owned UTF-16 text; it is allocated through the process's one global
//   allocator, so either side may free what the other made.
// - "array of const" is TConstArray (shared/ConstArray.h), with the classic tag numbers.
// - An interface returned by an operation carries a new reference for the caller
//   (TIntfPtr::Adopt); an interface handed in is borrowed for the call.
// - Errors of the host's objects are ECorvane exceptions raised into the plug-in's code; the
//   entries catch everything, so nothing leaves a plug-in through them.
#include <cstdint>
#include <string>
#include <vector>

#include "shared/ConstArray.h"
#include "shared/Interface.h"

using WideString = std::u16string;
using TDateTime = double;  // days since 1899-12-30, the fraction the time of day

// A method bound to an object: Code(Data). Code must not throw.
struct TThreadMethod {
    void (*Code)(void* Data) = nullptr;
    void* Data = nullptr;
};

struct TURLParts {
    WideString Scheme;
    WideString Host;
    std::uint16_t Port = 0;
    WideString UserName;
    WideString Password;
    WideString Path;  // still percent-encoded
    WideString Fragment;
    WideString Query;  // without its "?"
};

class IWebBase : public IInterface {
public:
    static constexpr TGUID IID = {0x2891159D, 0x4C15, 0x4019, {0xAF, 0x70, 0x6B, 0xE0, 0xCD, 0x08, 0x87, 0xB0}};
    // The implementing object; only the side that made it may use the pointer.
    virtual void* Implementor() = 0;

protected:
    ~IWebBase() = default;
};

// A body of bytes.
class IWebPostData : public IWebBase {
public:
    static constexpr TGUID IID = {0x8B64B054, 0xF1A8, 0x4EF9, {0x91, 0x37, 0x85, 0x03, 0xA5, 0x07, 0xA4, 0x23}};
    virtual std::uint32_t GetSize() = 0;
    virtual WideString GetS() = 0;
    virtual bool GetB() = 0;
    virtual double GetD() = 0;
    virtual std::int32_t GetI() = 0;
    virtual TDateTime GetDT() = 0;
    virtual WideString GetJSON() = 0;
    virtual void SetS(const WideString& Value) = 0;
    virtual void SetB(bool Value) = 0;
    virtual void SetD(double Value) = 0;
    virtual void SetI(std::int32_t Value) = 0;
    virtual void SetDT(TDateTime Value) = 0;
    virtual void SetJSON(const WideString& Value) = 0;
    virtual void Clear() = 0;
    virtual void SetBytes(std::uint32_t size, const void* bytes) = 0;
    virtual void SetBytesFromFile(const WideString& filename) = 0;
    // Answers the number of bytes copied.
    virtual std::uint32_t GetBytes(std::uint32_t size, void* bytes) = 0;
    virtual void SaveBtyesToFile(const WideString& filename) = 0;

protected:
    ~IWebPostData() = default;
};

// Key/value pairs in which a key may repeat.
class IWebStringMap : public IWebBase {
public:
    static constexpr TGUID IID = {0x12F8C908, 0x99CC, 0x4236, {0xB9, 0xC5, 0x1A, 0x59, 0xB4, 0xCE, 0x29, 0xF3}};
    virtual std::int32_t GetLength() = 0;
    virtual WideString GetEnumerate(const WideString& Key) = 0;  // the first value under Key
    virtual WideString GetKey(std::int32_t Index) = 0;
    virtual WideString GetValue(std::int32_t Index) = 0;
    virtual bool Find(const WideString& Key) = 0;
    virtual void Append(const WideString& Key, const WideString& Value) = 0;
    virtual void Clear() = 0;

protected:
    ~IWebStringMap() = default;
};

// A store that outlives single requests.
class IWebSession : public IWebStringMap {
public:
    static constexpr TGUID IID = {0x005D3727, 0x5E4F, 0x41BA, {0x8F, 0x48, 0xA2, 0xD5, 0x63, 0x90, 0xC6, 0x60}};

protected:
    ~IWebSession() = default;
};

// Implemented by the plug-in.
class IWebRunFileDialogCallback : public IInterface {
public:
    static constexpr TGUID IID = {0x49095A80, 0x6ADA, 0x45F0, {0x87, 0x4D, 0x1D, 0xC8, 0x05, 0xB2, 0xA2, 0x32}};
    // The chosen paths joined with ";", empty when the dialog was cancelled.
    virtual void OnFileDialogDismissed(const WideString& FilePaths) = 0;

protected:
    ~IWebRunFileDialogCallback() = default;
};

// The environment of one call.
class IWebContext : public IWebBase {
public:
    static constexpr TGUID IID = {0xDB718499, 0x4F7F, 0x4F98, {0xAA, 0xA1, 0xA7, 0x50, 0x57, 0x88, 0xEF, 0xAF}};
    virtual std::int64_t GetFrameID() = 0;
    virtual WideString GetRootPath() = 0;
    virtual IWebSession* GetSession() = 0;
    virtual IWebSession* GetCommonSession() = 0;
    virtual std::uint32_t GetWindowHandle() = 0;
    // Runs AMethod, on the main thread when InMainThread; returns when it has run.
    virtual void Invoke(const TThreadMethod& AMethod, bool InMainThread) = 0;
    virtual bool CrackUrl(const WideString& AUrl, TURLParts& AURLParts) = 0;
    virtual WideString URLEncode(const WideString& ASrc) = 0;
    virtual WideString URLDecode(const WideString& ASrc) = 0;
    virtual void Eval(const WideString& code) = 0;
    virtual void Call(const WideString& Method, const TConstArray& Args) = 0;
    virtual void ProcessMessage() = 0;
    virtual void OpenWindow(const WideString& url, std::int32_t w, std::int32_t h, std::uint32_t Styles) = 0;
    virtual std::int32_t OpenModalWindow(const WideString& url, std::int32_t w, std::int32_t h) = 0;
    virtual void OpenFileDialog(const WideString& title, const WideString& defaultFileName,
                                const WideString& acceptTypes, IWebRunFileDialogCallback* callback) = 0;
    virtual void OpenMultiFileDialog(const WideString& title, const WideString& defaultFileName,
                                     const WideString& acceptTypes, IWebRunFileDialogCallback* callback) = 0;
    virtual void SaveFileDialog(const WideString& title, const WideString& defaultFileName,
                                const WideString& acceptTypes, IWebRunFileDialogCallback* callback) = 0;
    virtual void OpenFolderDialog(const WideString& title, const WideString& defaultDir,
                                  IWebRunFileDialogCallback* callback) = 0;

protected:
    ~IWebContext() = default;
};

class IWebResponse;

// The request being answered.
class IWebRequest : public IWebBase {
public:
    static constexpr TGUID IID = {0x63E1F81A, 0xD586, 0x4394, {0xB5, 0x5B, 0x3D, 0xE7, 0x92, 0x4C, 0xB3, 0xA8}};
    virtual WideString GetUrl() = 0;
    virtual TURLParts GetURLParts() = 0;
    virtual WideString GetContentType() = 0;
    virtual WideString GetParam(const WideString& name) = 0;
    virtual WideString GetParamStr() = 0;
    virtual IWebStringMap* GetParamMap() = 0;
    virtual WideString GetMethod() = 0;
    virtual WideString GetSubPath() = 0;
    virtual IWebPostData* GetBody() = 0;
    virtual WideString GetHeader(const WideString& name) = 0;
    virtual IWebStringMap* GetHeaderMap() = 0;
    virtual void SetUrl(const WideString& Value) = 0;
    virtual void SetURLParts(const TURLParts& Value) = 0;
    virtual void SetParamStr(const WideString& Value) = 0;
    virtual void SetMethod(const WideString& Value) = 0;
    virtual void SetSubPath(const WideString& Value) = 0;
    virtual WideString RelativeUrl(const WideString& AUrl) = 0;
    // AHeaders holds name, value, name, value ...
    virtual IWebRequest* New(const WideString& AMethod, const WideString& AUrl,
                             const std::vector<WideString>& AHeaders, bool ARelativeUrl) = 0;
    virtual IWebResponse* Request(IWebRequest* ARequest) = 0;
    virtual IWebResponse* Request(const WideString& AMethod, const WideString& AUrl,
                                  const std::vector<WideString>& AHeaders, bool ARelativeUrl) = 0;
    // False once the call that received the request is over.
    virtual bool IsValid() = 0;

protected:
    ~IWebRequest() = default;
};

// The answer being built.
class IWebResponse : public IWebBase {
public:
    static constexpr TGUID IID = {0x6FD9B2D4, 0xBE06, 0x456B, {0xAC, 0x45, 0x18, 0x65, 0xD7, 0x89, 0x04, 0xC2}};
    virtual WideString GetRedirectUrl() = 0;
    virtual std::int32_t GetStatus() = 0;  // 0 = not set yet
    virtual WideString GetStatusText() = 0;
    virtual WideString GetMimeType() = 0;
    virtual WideString GetHeader(const WideString& name) = 0;
    virtual IWebStringMap* GetHeaderMap() = 0;
    virtual IWebPostData* GetBody() = 0;
    virtual void SetRedirectUrl(const WideString& Value) = 0;
    virtual void SetStatus(std::int32_t Value) = 0;
    virtual void SetStatusText(const WideString& Value) = 0;
    virtual void SetMimeType(const WideString& Value) = 0;
    virtual void Assign(IWebResponse* AResponse) = 0;
    virtual bool IsOK() = 0;
    virtual void OK(const WideString& StatusText) = 0;
    virtual void Error(const WideString& StatusText) = 0;
    virtual void BadRequest(const WideString& StatusText) = 0;
    virtual void RedirectTo(const WideString& Url, std::int32_t Status) = 0;
    virtual void Update(std::int32_t Status, const WideString& StatusText) = 0;
    // The status text is StatusText formatted with Args (%s, %d and the like).
    virtual void UpdateFmt(std::int32_t Status, const WideString& StatusText, const TConstArray& Args) = 0;

protected:
    ~IWebResponse() = default;
};

// A value handed to IWebContext::Call may support it: its text goes into the call unquoted.
class IWebRawArgument : public IInterface {
public:
    static constexpr TGUID IID = {0xF85FEC5F, 0x3630, 0x4637, {0x8C, 0xD7, 0x2C, 0x75, 0xF4, 0x65, 0xEE, 0xF5}};
    virtual WideString GetText() = 0;

protected:
    ~IWebRawArgument() = default;
};

// The entries of a plug-in library, looked up by these names. True: the call was answered.
// CanUnload tells whether the library may be unloaded after the call.
extern "C" {
typedef bool (*TNativeLoadResource)(IWebContext* Context, IWebRequest* Request, IWebResponse* Response,
                                    bool& CanUnload);
typedef bool (*TNativeResourceRequire)(IWebContext* Context, IWebRequest* Request, IWebResponse* Response);
}
