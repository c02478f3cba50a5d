/*
 * Answers a plug-in's questions about one engine request and performs sub-requests for it. Methods
 * that need the engine request go through Checked(), which raises once Invalidate has run. Header
 * map, parameter map and body are built on first use, kept in fields and handed out as extra
 * references that the caller must release. New builds a request without sending it; Request runs
 * one through a new TWebNativeScheme on the calling thread and follows redirects.
 */
#include "Hostcore/native/WebRequest.h"

#include "Hostcore/native/NativeUrl.h"
#include "Hostcore/native/WebNativeScheme.h"
#include "Hostcore/native/WebResponse.h"
#include "platform/Error.h"

TWebRequest::TWebRequest(engine::CefRefPtr<engine::ICefRequest> ARequest, engine::CefRefPtr<engine::ICefBrowser> ABrowser,
                         engine::CefRefPtr<engine::ICefFrame> AFrame, const std::string& AParams)
    : FRequest(std::move(ARequest)), FFrame(std::move(AFrame)), FBrowser(std::move(ABrowser)), FParamStr(Utf16(AParams)) {}

// Returns a counted reference taken under the lock, so the engine request stays alive for the
// caller even if Invalidate runs on another thread a moment later.
engine::CefRefPtr<engine::ICefRequest> TWebRequest::Checked() {
    std::lock_guard guard(FLock);
    if (!FValid || !FRequest) throw ECorvane("request is invalid!");
    return FRequest;
}

engine::CefRefPtr<engine::ICefRequest> TWebRequest::EngineRequest() {
    std::lock_guard guard(FLock);
    return FValid ? FRequest : nullptr;
}

bool TWebRequest::IsValid() {
    std::lock_guard guard(FLock);
    return FValid;
}

void TWebRequest::Invalidate() {
    std::lock_guard guard(FLock);
    FValid = false;
    FRequest = nullptr;
}

WideString TWebRequest::GetUrl() { return Utf16(Checked()->GetUrl()); }
WideString TWebRequest::GetMethod() { return Utf16(Checked()->GetMethod()); }
void TWebRequest::SetUrl(const WideString& Value) { Checked()->SetUrl(Utf8(Value)); }
void TWebRequest::SetMethod(const WideString& Value) { Checked()->SetMethod(Utf8(Value)); }

IWebStringMap* TWebRequest::GetHeaderMap() {
    engine::CefRefPtr<engine::ICefRequest> request = Checked();
    // A snapshot: the pairs are copied once, and later changes to the map or to the engine request
    // do not reach each other. Repeated header names stay separate pairs.
    if (!FHeaderMap) {
        std::vector<std::pair<WideString, WideString>> pairs;
        for (const auto& [k, v] : request->GetHeaderMap()) pairs.emplace_back(Utf16(k), Utf16(v));
        FHeaderMap = TIntfPtr<IWebStringMap>(new TWebStringMap(std::move(pairs)));
    }
    return NewWebRef<IWebStringMap>(FHeaderMap);
}

WideString TWebRequest::GetHeader(const WideString& name) {
    TIntfPtr<IWebStringMap> map = TIntfPtr<IWebStringMap>::Adopt(GetHeaderMap());
    return map->GetEnumerate(name);
}

WideString TWebRequest::GetContentType() { return GetHeader(u"Content-Type"); }

IWebStringMap* TWebRequest::GetParamMap() {
    // Called only for its exception: a dead request must not answer from the cached map.
    Checked();
    if (!FParamMap) {
        auto* map = new TWebStringMap;
        FParamMap = TIntfPtr<IWebStringMap>(map);
        const std::string text = Utf8(FParamStr);
        std::size_t i = 0;
        // Cuts at each "&", then at the first "=": "a=1&&b&c=x=y" gives a with "1", b with an
        // empty value and c with "x=y"; the empty part between the two "&" is skipped.
        while (i <= text.size()) {
            std::size_t amp = text.find('&', i);
            if (amp == std::string::npos) amp = text.size();
            std::string_view part(text.data() + i, amp - i);
            if (!part.empty()) {
                // A part without "=" is a name with an empty value.
                const std::size_t eq = part.find('=');
                std::string_view name = part.substr(0, eq);
                std::string_view value = eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1);
                map->Append(Utf16(name), Utf16(UrlDecodeUtf8(value)));
            }
            i = amp + 1;
        }
    }
    return NewWebRef<IWebStringMap>(FParamMap);
}

WideString TWebRequest::GetParam(const WideString& name) {
    TIntfPtr<IWebStringMap> map = TIntfPtr<IWebStringMap>::Adopt(GetParamMap());
    return map->GetEnumerate(name);
}

IWebPostData* TWebRequest::GetBody() {
    engine::CefRefPtr<engine::ICefRequest> request = Checked();
    if (!FBody) {
        // Missing post data or a missing first element is created and attached to the engine
        // request, so that what is written through the body lands in the request itself. Further
        // elements are not looked at.
        engine::CefRefPtr<engine::ICefPostData> post = request->GetPostData();
        if (!post) {
            post = engine::CefPostDataCreate();
            request->SetPostData(post);
        }
        std::vector<engine::CefRefPtr<engine::ICefPostDataElement>> elements = post->GetElements();
        engine::CefRefPtr<engine::ICefPostDataElement> first;
        if (elements.empty()) {
            first = engine::CefPostDataElementCreate();
            post->AddElement(first);
        } else {
            first = elements.front();
        }
        FBody = TIntfPtr<IWebPostData>(new TWebPostData(first, nullptr));
    }
    return NewWebRef<IWebPostData>(FBody);
}

WideString TWebRequest::RelativeUrl(const WideString& AUrl) {
    const std::string url = Utf8(GetUrl());
    TNativeUrlParts parts;
    if (!CrackNativeUrl(url, parts)) throw ECorvane("Self.Url not correct!");
    // Once resolved, "/../" takes away the last segment of the current path: Path "/a/b.htm" and
    // AUrl "c.css" give "/a/b.htm/../c.css", which means "/a/c.css".
    return Utf16(parts.Scheme + "://" + parts.Host + parts.Path + "/../" + UrlEncodeNonAscii(Utf8(AUrl)));
}

// AHeaders is a flat list of name, value, name, value, so an odd count is refused. Flags and first
// party are taken from this request; the parameter text of the new one starts empty.
IWebRequest* TWebRequest::New(const WideString& AMethod, const WideString& AUrl, const std::vector<WideString>& AHeaders,
                              bool ARelativeUrl) {
    engine::CefRefPtr<engine::ICefRequest> self = Checked();
    if (AHeaders.size() % 2 != 0) throw ECorvane("the count of AHeaders is not correct!");
    const std::string url = ARelativeUrl ? Utf8(RelativeUrl(AUrl)) : UrlEncodeNonAscii(Utf8(AUrl));
    engine::CefRefPtr<engine::ICefRequest> request = engine::CefRequestCreate();
    request->SetMethod(Utf8(AMethod));
    request->SetUrl(url);
    engine::TCefStringMultimap headers;
    for (std::size_t i = 0; i < AHeaders.size(); i += 2) headers.emplace_back(Utf8(AHeaders[i]), Utf8(AHeaders[i + 1]));
    request->SetHeaderMap(headers);
    request->SetFlags(self->GetFlags());
    request->SetFirstPartyForCookies(self->GetFirstPartyForCookies());
    TIntfPtr<IWebRequest> made(new TWebRequest(request, FBrowser, FFrame, ""));
    return made.Detach();
}

IWebResponse* TWebRequest::Request(IWebRequest* ARequest) {
    TWebRequest* own = OwnWebObject<TWebRequest>(ARequest);
    if (!own) throw ECorvane("the request was not made by the framework!");
    // Held for the whole loop, so that a release by the plug-in meanwhile cannot free the request
    // in use.
    TIntfPtr<IWebRequest> hold(ARequest);
    TIntfPtr<IWebResponse> answer;
    for (int redirects = 0;; ++redirects) {
        engine::CefRefPtr<engine::ICefRequest> request = own->EngineRequest();
        if (!request) throw ECorvane("request is invalid!");
        engine::CefRefPtr<TWebNativeScheme> scheme(new TWebNativeScheme(FBrowser, FFrame, "native", request, true));
        // Without a callback ProcessRequest has done all its work when it returns, so the answer
        // can be read at once.
        scheme->ProcessRequest(request, nullptr);
        answer = scheme->Response();
        const int status = answer->GetStatus();
        const WideString redirect = answer->GetRedirectUrl();
        // With kMaxRedirects at 20 there are at most 21 runs; the last answer is returned even if
        // it is a redirect itself.
        if (redirect.empty() || (status != 301 && status != 302) || redirects >= kMaxRedirects) break;
        // Changes the caller's request too: its GetUrl shows the last address afterwards.
        request->SetUrl(Utf8(redirect));
    }
    return answer.Detach();
}

IWebResponse* TWebRequest::Request(const WideString& AMethod, const WideString& AUrl,
                                   const std::vector<WideString>& AHeaders, bool ARelativeUrl) {
    TIntfPtr<IWebRequest> request = TIntfPtr<IWebRequest>::Adopt(New(AMethod, AUrl, AHeaders, ARelativeUrl));
    return Request(request.get());
}
