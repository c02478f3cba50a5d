/*
 * Implements the host interfaces over strings and lists in memory. A request and a response own
 * their maps and body and hand them out as counted references through NewRef, so what a plug-in
 * writes through such a reference is what the test reads back with Header and Body. Writing a
 * typed value into a response's body also sets its mime type, through a callback. A FakeMainThread
 * has to exist before the FakeContext that refers to it and must outlive it. Operations without a
 * useful fake behaviour do nothing or return a fixed value.
 */
#pragma once
// Stand-ins for the host's request, response and context objects: enough behaviour for a test to
// drive a plug-in's entries and read what it answered. The context runs "main thread" work on a
// thread of its own, as the host moves plug-in methods to its main thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shared/native/WebNativeIntf.h"

std::string Narrow(const WideString& text);
WideString Wide(const std::string& text);

// Pairs stay in the order they were appended, and Append never replaces. After a=1 and a=2 the
// length is 2 and GetEnumerate(a) gives 1, the first match. Keys are compared exactly, letter case
// included. GetEnumerate returns an empty text for a missing key, so only Find tells a missing key
// from an empty value.
class FakeStringMap : public TInterfacedObject<IWebSession> {
public:
    void* Implementor() override { return this; }
    std::int32_t GetLength() override { return static_cast<std::int32_t>(FPairs.size()); }
    WideString GetEnumerate(const WideString& Key) override;
    // Indexes start at 0. With at(), an index outside the list, a negative one included, throws
    // std::out_of_range instead of reading past the end.
    WideString GetKey(std::int32_t Index) override { return FPairs.at(Index).first; }
    WideString GetValue(std::int32_t Index) override { return FPairs.at(Index).second; }
    bool Find(const WideString& Key) override;
    void Append(const WideString& Key, const WideString& Value) override { FPairs.emplace_back(Key, Value); }
    void Clear() override { FPairs.clear(); }

private:
    std::vector<std::pair<WideString, WideString>> FPairs;
};

// Keeps the body as one byte string, whichever setter wrote it. The typed setters turn their value
// into text and go through Store, which reports the mime type to the callback if there is one.
class FakePostData : public TInterfacedObject<IWebPostData> {
public:
    explicit FakePostData(std::function<void(const WideString&)> onMimeType = nullptr)
        : FOnMimeType(std::move(onMimeType)) {}
    void* Implementor() override { return this; }
    std::uint32_t GetSize() override { return static_cast<std::uint32_t>(FBytes.size()); }
    WideString GetS() override { return Wide(FBytes); }
    // Holds only for the exact text that SetB(true) stores; "TRUE" or "1" count as false.
    bool GetB() override { return FBytes == "true"; }
    // The numeric getters do not parse the stored text: after SetI(5) GetI still returns 0, while
    // GetS returns "5".
    double GetD() override { return 0; }
    std::int32_t GetI() override { return 0; }
    TDateTime GetDT() override { return 0; }
    WideString GetJSON() override { return GetS(); }
    void SetS(const WideString& Value) override { Store(Narrow(Value), u"text/plain"); }
    void SetB(bool Value) override { Store(Value ? "true" : "false", u"application/boolean"); }
    // std::to_string writes six decimals, so 1.5 is stored as "1.500000".
    void SetD(double Value) override { Store(std::to_string(Value), u"application/float"); }
    void SetI(std::int32_t Value) override { Store(std::to_string(Value), u"application/integer"); }
    void SetDT(TDateTime Value) override { Store(std::to_string(Value), u"application/datetime"); }
    void SetJSON(const WideString& Value) override { Store(Narrow(Value), u"application/json"); }
    void Clear() override { FBytes.clear(); }
    // Raw bytes replace the old content without a call of the mime type callback, so the type set
    // before stays. The size counts, not a terminator, so zero bytes are kept.
    void SetBytes(std::uint32_t size, const void* bytes) override { FBytes.assign(static_cast<const char*>(bytes), size); }
    void SetBytesFromFile(const WideString&) override {}
    std::uint32_t GetBytes(std::uint32_t size, void* bytes) override;
    void SaveBtyesToFile(const WideString&) override {}

    const std::string& Bytes() const { return FBytes; }

private:
    void Store(std::string text, const WideString& mimeType);
    std::string FBytes;
    std::function<void(const WideString&)> FOnMimeType;
};

// A new reference for the caller, as an interface operation hands it out.
template <class I, class T>
I* NewRef(const TIntfPtr<T>& p) {
    // Counted before the pointer leaves, so the caller owns one reference and has to release it,
    // while the fake object keeps its own.
    p->AddRef();
    return p.get();
}

// The constructor takes URL, sub-path and method as separate texts and derives none from another.
// Parameters and headers come only from what a test appends through GetParamMap and GetHeaderMap;
// neither the URL nor the parameter string is parsed into them. The content type is simply the
// header of that name.
class FakeRequest : public TInterfacedObject<IWebRequest> {
public:
    FakeRequest(WideString url, WideString subPath, WideString method)
        : FUrl(std::move(url)), FSubPath(std::move(subPath)), FMethod(std::move(method)) {}
    void* Implementor() override { return this; }
    WideString GetUrl() override { return FUrl; }
    TURLParts GetURLParts() override { return FParts; }
    WideString GetContentType() override { return GetHeader(u"Content-Type"); }
    WideString GetParam(const WideString& name) override { return FParams->GetEnumerate(name); }
    WideString GetParamStr() override { return FParamStr; }
    IWebStringMap* GetParamMap() override { return NewRef<IWebStringMap>(FParams); }
    WideString GetMethod() override { return FMethod; }
    WideString GetSubPath() override { return FSubPath; }
    IWebPostData* GetBody() override { return NewRef<IWebPostData>(FBody); }
    WideString GetHeader(const WideString& name) override { return FHeaders->GetEnumerate(name); }
    IWebStringMap* GetHeaderMap() override { return NewRef<IWebStringMap>(FHeaders); }
    void SetUrl(const WideString& Value) override { FUrl = Value; }
    void SetURLParts(const TURLParts& Value) override { FParts = Value; }
    void SetParamStr(const WideString& Value) override { FParamStr = Value; }
    void SetMethod(const WideString& Value) override { FMethod = Value; }
    void SetSubPath(const WideString& Value) override { FSubPath = Value; }
    WideString RelativeUrl(const WideString& AUrl) override { return AUrl; }
    // Sub-requests are not played here: New and both forms of Request give null, so code under
    // test that needs an answer from them cannot run against this class.
    IWebRequest* New(const WideString&, const WideString&, const std::vector<WideString>&, bool) override { return nullptr; }
    IWebResponse* Request(IWebRequest*) override { return nullptr; }
    IWebResponse* Request(const WideString&, const WideString&, const std::vector<WideString>&, bool) override { return nullptr; }
    bool IsValid() override { return true; }

private:
    WideString FUrl, FSubPath, FMethod, FParamStr;
    TURLParts FParts;
    TIntfPtr<FakeStringMap> FParams{new FakeStringMap}, FHeaders{new FakeStringMap};
    TIntfPtr<FakePostData> FBody{new FakePostData};
};

// Starts with status 0, which means that nothing has set one yet. The answering methods all end in
// Update, which overwrites status and status text but leaves headers, body and redirect URL as
// they are.
class FakeResponse : public TInterfacedObject<IWebResponse> {
public:
    void* Implementor() override { return this; }
    WideString GetRedirectUrl() override { return FRedirectUrl; }
    std::int32_t GetStatus() override { return FStatus; }
    WideString GetStatusText() override { return FStatusText; }
    WideString GetMimeType() override { return FMimeType; }
    WideString GetHeader(const WideString& name) override { return FHeaders->GetEnumerate(name); }
    IWebStringMap* GetHeaderMap() override { return NewRef<IWebStringMap>(FHeaders); }
    IWebPostData* GetBody() override { return NewRef<IWebPostData>(FBody); }
    void SetRedirectUrl(const WideString& Value) override { FRedirectUrl = Value; }
    void SetStatus(std::int32_t Value) override { FStatus = Value; }
    void SetStatusText(const WideString& Value) override { FStatusText = Value; }
    void SetMimeType(const WideString& Value) override { FMimeType = Value; }
    void Assign(IWebResponse*) override {}
    // The whole 2xx range counts, both ends included; the initial 0 does not.
    bool IsOK() override { return FStatus >= 200 && FStatus <= 299; }
    void OK(const WideString& StatusText) override { Update(200, StatusText.empty() ? u"OK" : StatusText); }
    void Error(const WideString& StatusText) override {
        // Error("boom") gives 500 with "server error: boom", and an empty text gives "server
        // error!". BadRequest follows the same pattern with 400.
        Update(500, StatusText.empty() ? u"server error!" : u"server error: " + StatusText);
    }
    void BadRequest(const WideString& StatusText) override {
        Update(400, StatusText.empty() ? u"bad request!" : u"bad request: " + StatusText);
    }
    void RedirectTo(const WideString& Url, std::int32_t Status) override {
        Update(Status, u"redirect");
        // The status is taken as given, without a check that it is a redirect code. A later OK
        // would not clear this URL.
        FRedirectUrl = Url;
    }
    void Update(std::int32_t Status, const WideString& StatusText) override {
        FStatus = Status;
        FStatusText = StatusText;
    }
    // %s and %d, as far as the tests need them.
    void UpdateFmt(std::int32_t Status, const WideString& StatusText, const TConstArray& Args) override;

    std::string Text() const { return Narrow(FStatusText); }
    std::string Header(const char* name) { return Narrow(GetHeader(Wide(name))); }
    std::string Body() const { return FBody->Bytes(); }

private:
    std::int32_t FStatus = 0;
    WideString FStatusText, FMimeType, FRedirectUrl;
    TIntfPtr<FakeStringMap> FHeaders{new FakeStringMap};
    // The callback holds a bare pointer to this response, so typed values may be written to the
    // body only while the response lives.
    TIntfPtr<FakePostData> FBody{new FakePostData([this](const WideString& m) { FMimeType = m; })};
};

// Work for the "main thread" is run there while the caller waits.
class FakeMainThread {
public:
    FakeMainThread();
    ~FakeMainThread();
    // Returns only after the work has finished, so the work may refer to the caller's locals.
    // Called on the worker thread it runs the work at once; from elsewhere it runs in the order of
    // the queue.
    void Run(const std::function<void()>& work);
    std::thread::id Id() const { return FThread.get_id(); }

private:
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FQueue;
    bool FStop = false;
    // Declared last because members are built in this order: the thread starts at once and uses
    // the lock, the condition, the queue and the flag, which must exist by then.
    std::thread FThread;
};

// Keeps only a reference to the main thread object, which several contexts can therefore share.
// URL encoding and decoding hand the text back unchanged, and the window and dialog calls have no
// effect, so a dialog callback is never called.
class FakeContext : public TInterfacedObject<IWebContext> {
public:
    explicit FakeContext(FakeMainThread& mainThread) : FMain(mainThread) {}
    void* Implementor() override { return this; }
    std::int64_t GetFrameID() override { return 1; }
    WideString GetRootPath() override { return u"/tmp"; }
    // Both session getters give the same map, so a value stored through one is visible through the
    // other.
    IWebSession* GetSession() override { return NewRef<IWebSession>(FSession); }
    IWebSession* GetCommonSession() override { return NewRef<IWebSession>(FSession); }
    std::uint32_t GetWindowHandle() override { return 0; }
    void Invoke(const TThreadMethod& AMethod, bool InMainThread) override;
    bool CrackUrl(const WideString&, TURLParts&) override { return false; }
    WideString URLEncode(const WideString& ASrc) override { return ASrc; }
    WideString URLDecode(const WideString& ASrc) override { return ASrc; }
    void Eval(const WideString&) override {}
    void Call(const WideString&, const TConstArray&) override {}
    void ProcessMessage() override {}
    void OpenWindow(const WideString&, std::int32_t, std::int32_t, std::uint32_t) override {}
    std::int32_t OpenModalWindow(const WideString&, std::int32_t, std::int32_t) override { return -1; }
    void OpenFileDialog(const WideString&, const WideString&, const WideString&, IWebRunFileDialogCallback*) override {}
    void OpenMultiFileDialog(const WideString&, const WideString&, const WideString&, IWebRunFileDialogCallback*) override {}
    void SaveFileDialog(const WideString&, const WideString&, const WideString&, IWebRunFileDialogCallback*) override {}
    void OpenFolderDialog(const WideString&, const WideString&, IWebRunFileDialogCallback*) override {}

    // The InMainThread flag of every Invoke, in order.
    std::vector<bool> Invokes;

private:
    FakeMainThread& FMain;
    TIntfPtr<FakeStringMap> FSession{new FakeStringMap};
};
