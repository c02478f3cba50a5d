/*
 * Collects the parts of an answer and hands them to plug-ins and to the framework. The status
 * helpers all end in Update and leave headers and body alone. Headers() and Body() make their
 * object on first access, and they replace a foreign one taken over by Assign with one of the
 * framework's own that is filled from it.
 */
#include "Hostcore/native/WebResponse.h"

#include "platform/Error.h"
#include "script/TextFormat.h"
#include "script/Value.h"

std::string FormatStatusText(const std::string& format, const TConstArray& args) {
    auto* list = new script::ArrObj;
    for (const TVarRec& a : args) {
        switch (a.VType) {
        case vtInteger:
        case vtInt64: list->items.push_back(script::Value::Int(a.VInteger)); break;
        case vtBoolean: list->items.push_back(script::Value::Bool(a.VInteger != 0)); break;
        case vtExtended: list->items.push_back(script::Value::Real(a.VExtended)); break;
        // Currency is an integer in ten-thousandths: 123400 stands for 12.34.
        case vtCurrency: list->items.push_back(script::Value::Real(static_cast<double>(a.VInteger) / 10000.0)); break;
        case vtChar:
        case vtString:
        case vtPChar:
        case vtAnsiString: list->items.push_back(script::Value::Str(a.VAnsi)); break;
        case vtWideChar:
        case vtPWideChar:
        case vtWideString:
        case vtUnicodeString: list->items.push_back(script::Value::Str(platform::Utf16ToUtf8(a.VWide))); break;
        // An unknown type still takes its place, so that later arguments keep their positions.
        default: list->items.push_back(script::Value::Nil()); break;
        }
    }
    const script::Value values = script::Value::Heap(script::VK::Arr, list);
    try {
        return script::FormatText(format, values);
    } catch (const std::exception& e) {
        throw ECorvane(e.what());
    }
}

TWebStringMap& TWebResponse::Headers() {
    if (!FHeaderMap) FHeaderMap = TIntfPtr<IWebStringMap>(new TWebStringMap);
    if (TWebStringMap* own = OwnWebObject<TWebStringMap>(FHeaderMap.get())) return *own;
    // A foreign list taken over by Assign: copied into one of our own.
    auto* copy = new TWebStringMap;
    for (std::int32_t i = 0, n = FHeaderMap->GetLength(); i < n; ++i) copy->Append(FHeaderMap->GetKey(i), FHeaderMap->GetValue(i));
    // From here on, changes no longer reach the response the list came from.
    FHeaderMap = TIntfPtr<IWebStringMap>(copy);
    return *copy;
}

TWebPostData& TWebResponse::Body() {
    if (FBody)
        if (TWebPostData* own = OwnWebObject<TWebPostData>(FBody.get())) return *own;
    std::string foreign;
    if (FBody) {
        foreign.resize(FBody->GetSize());
        // Sized by GetSize first, then cut to the bytes GetBytes really delivered.
        foreign.resize(FBody->GetBytes(static_cast<std::uint32_t>(foreign.size()), foreign.data()));
    }
    auto* body = new TWebPostData(engine::CefPostDataElementCreate(), [mime = FMimeType](const WideString& m) { *mime = m; });
    FBody = TIntfPtr<IWebPostData>(body);
    // TakeBytes does not call the mime type listener, so the response keeps its type.
    if (!foreign.empty()) body->TakeBytes(std::move(foreign));
    return *body;
}

WideString TWebResponse::GetHeader(const WideString& name) { return Headers().GetEnumerate(name); }

IWebStringMap* TWebResponse::GetHeaderMap() {
    // Called for its effect: afterwards FHeaderMap is set and holds one of our own lists.
    Headers();
    return NewWebRef<IWebStringMap>(FHeaderMap);
}

IWebPostData* TWebResponse::GetBody() {
    Body();
    return NewWebRef<IWebPostData>(FBody);
}

void TWebResponse::Assign(IWebResponse* AResponse) {
    if (!AResponse || AResponse == this) return;
    FStatus = AResponse->GetStatus();
    FStatusText = AResponse->GetStatusText();
    *FMimeType = AResponse->GetMimeType();
    // Header list and body are shared with the other response, not copied.
    FHeaderMap = TIntfPtr<IWebStringMap>::Adopt(AResponse->GetHeaderMap());
    // The getter has already counted a reference for its caller; Adopt takes that one over instead
    // of adding another.
    FBody = TIntfPtr<IWebPostData>::Adopt(AResponse->GetBody());
}

void TWebResponse::Update(std::int32_t Status, const WideString& StatusText) {
    FStatus = Status;
    FStatusText = StatusText;
}

void TWebResponse::UpdateFmt(std::int32_t Status, const WideString& StatusText, const TConstArray& Args) {
    // The text is formatted before Update runs, so a failing format leaves status and text as they
    // were.
    Update(Status, Utf16(FormatStatusText(Utf8(StatusText), Args)));
}

void TWebResponse::OK(const WideString& StatusText) { Update(200, StatusText.empty() ? u"OK" : StatusText); }

void TWebResponse::Error(const WideString& StatusText) {
    Update(500, StatusText.empty() ? u"server error!" : u"server error: " + StatusText);
}

void TWebResponse::BadRequest(const WideString& StatusText) {
    Update(400, StatusText.empty() ? u"bad request!" : u"bad request: " + StatusText);
}

// Status is taken as given. TWebRequest::Request follows only 301 and 302 with a non-empty Url;
// with other values its caller gets this answer as it is.
void TWebResponse::RedirectTo(const WideString& Url, std::int32_t Status) {
    Update(Status, u"redirect");
    FRedirectUrl = Url;
}
