/*
 * Carries a script's call to the page-call dispatcher and its answer back. Call encodes the
 * arguments into a message, stores function arguments in kept_ under a number, and dispatches;
 * CallBack later finds the function by that number and queues it on the main loop. A synchronous
 * call also opens a slot in the view's FLocalReplies before the dispatch and empties it
 * afterwards. view_ doubles as the sign of life: Forget clears it, and code that runs after a
 * dispatch or from the queue must read it again.
 */
#include "Hostcore/browser/DocumentExternal.h"

#include <cmath>
#include <optional>

#include "Hostcore/browser/MyBrowser.h"
#include "Hostcore/browser/PageCallDispatch.h"
#include "Hostcore/browser/PageCallState.h"
#include "Hostcore/native/NativeTrust.h"
#include "Hostcore/render/CallNumbers.h"
#include "Hostcore/render/JsCallEncoding.h"
#include "Hostcore/render/PageObjects.h"
#include "engine/iecontrol/IeWebBrowser.h"
#include "platform/MainThread.h"
#include "shared/LogWriter.h"
#include "shared/UrlForLog.h"

using iecontrol::TScriptValue;
using namespace engine;

namespace {

// Numbers the WebKit page objects send as integers: whole and within Int32.
bool IsInt32(double n) {
    // The range test keeps the cast to Int32 in Call defined. 3.0 passes and travels as an
    // integer; 2.5 and 2147483648.0 fail and travel as doubles.
    return std::isfinite(n) && n == std::floor(n) && n >= -2147483648.0 && n <= 2147483647.0;
}

// A type without a script counterpart here becomes an empty string rather than being dropped, so
// later arguments keep their positions.
TScriptValue ScriptValueOf(const ICefListValue& list, std::size_t i) {
    switch (list.GetType(i)) {
    case VTYPE_BOOL: return TScriptValue::Bool(list.GetBool(i));
    case VTYPE_INT: return TScriptValue::Num(list.GetInt(i));
    case VTYPE_DOUBLE: return TScriptValue::Num(list.GetDouble(i));
    case VTYPE_STRING: return TScriptValue::Str(list.GetString(i));
    default: return TScriptValue::Str("");
    }
}

}  // namespace

TDocumentExternal::TDocumentExternal(TMyBrowser& view) : view_(&view) {}

std::string TDocumentExternal::DocumentUrl() const {
    TMyBrowser* view = view_.load();
    iecontrol::TIeWebBrowser* control = view ? view->ieWebBrowser() : nullptr;
    iecontrol::TIeDocument* document = control ? control->Document() : nullptr;
    return document ? document->URL() : std::string();
}

// Just the latest refused URL is remembered: refusals for A, A, B, A write three lines.
bool TDocumentExternal::Trusted(const std::string& url) {
    if (NativeOriginTrusted(url)) return true;
    if (url != withheldFrom_) {
        withheldFrom_ = url;
        WriteLogLine("page objects withheld from " + UrlForLog(url));
    }
    return false;
}

std::vector<std::string> TDocumentExternal::Objects(const std::string& pageUrl) {
    if (!view_ || !Trusted(pageUrl)) return {};
    return PageObjectNames();
}

// The trust test comes last, so asking for an unknown name never logs the page as refused.
bool TDocumentExternal::HasMember(const std::string& object, const std::string& name) {
    return view_ && IsPageObjectFunction(object, name) && Trusted(DocumentUrl());
}

// The lock spans choosing the number and storing under it, so two calls cannot take the same one.
// Dead functions are dropped first, which also frees their numbers.
std::int32_t TDocumentExternal::Keep(std::shared_ptr<iecontrol::TScriptFunction> function, bool registered) {
    std::lock_guard<std::mutex> hold(lock_);
    // Functions of pages that have gone are never called back.
    for (auto it = kept_.begin(); it != kept_.end();)
        it = it->second.function->Alive() ? std::next(it) : kept_.erase(it);
    const std::int32_t callNo = NextCallNumber(callCounter_, [this](std::int32_t n) { return kept_.count(n) != 0; });
    kept_[callNo] = TKept{std::move(function), registered};
    return callNo;
}

TScriptValue TDocumentExternal::Call(const std::string& object, const std::string& name,
                                     const std::vector<TScriptValue>& args) {
    TMyBrowser* view = view_.load();
    // The message names the function only, as the render side's does.
    if (!view || !IsPageObjectFunction(object, name)) return {};
    // Held, so that a call which ends the view does not end this object under it.
    std::shared_ptr<TDocumentExternal> self = shared_from_this();
    const bool sync = IsSyncPageFunction(name);
    TPageMessage message = CefProcessMessageCreate(name);
    using Kind = TJsArgument::Kind;
    // Same length and order as args: the callback given to EncodeCall uses its index to fetch the
    // function from args.
    std::vector<TJsArgument> arguments(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const TScriptValue& a = args[i];
        TJsArgument& out = arguments[i];
        switch (a.kind) {
        case TScriptValue::Kind::String: out.kind = Kind::String, out.text = a.text; break;
        case TScriptValue::Kind::Boolean: out.kind = Kind::Bool, out.boolean = a.boolean; break;
        case TScriptValue::Kind::Number:
            if (IsInt32(a.number)) out.kind = Kind::Int, out.integer = static_cast<std::int32_t>(a.number);
            else out.kind = Kind::Double, out.number = a.number;
            break;
        case TScriptValue::Kind::Function: out.kind = Kind::Function, out.text = a.text; break;
        // The WebKit view sends an object as its function name, which is empty.
        case TScriptValue::Kind::Object: out.kind = Kind::Object; break;
        default: break;
        }
    }
    // The counter gives each synchronous call a slot of its own, DocumentCall_1, then
    // DocumentCall_2, so a call made while another is being dispatched cannot take its answer.
    // Asynchronous calls leave the counter alone.
    const std::string key = sync ? "DocumentCall_" + std::to_string(++replyCounter_) : std::string();
    EncodeCall(*message->GetArgumentList(), name, arguments, sync, key, [&](std::size_t i, bool isReg) {
        return args[i].function ? Keep(args[i].function, isReg) : 0;
    });
    const std::string url = DocumentUrl();
    if (!sync) {
        DispatchDocumentCall(*view, url, message);
        return TScriptValue::Bool(true);
    }
    // The slot starts as nullopt, which keeps "no answer" apart from an answer that is an empty
    // string: the first returns undefined, the second "".
    PageCallState(*view).FLocalReplies[key] = std::nullopt;
    std::optional<std::string> answer;
    try {
        DispatchDocumentCall(*view, url, message);
    } catch (...) {
        // Without this the slot would stay in the map after a failed call. The view is read again
        // because the handler may have ended it before throwing.
        if (view_.load()) PageCallState(*view).FLocalReplies.erase(key);
        throw;
    }
    // The view may have ended in the call.
    if (!view_.load()) return {};
    auto& after = PageCallState(*view).FLocalReplies;
    // Looked up afresh by key, since the dispatch may have changed the map.
    if (auto it = after.find(key); it != after.end()) {
        answer = std::move(it->second);
        after.erase(it);
    }
    // Unanswered, the page gets undefined, as when the WebKit view's wait runs out.
    return answer ? TScriptValue::Str(*answer) : TScriptValue{};
}

bool TDocumentExternal::CallBack(CefRefPtr<ICefProcessMessage> message) {
    if (!view_) return false;
    auto list = message ? message->GetArgumentList() : nullptr;
    const std::size_t m = list ? list->GetSize() : 0;
    // The call number is the last element. A message without one has nothing to call, but still
    // counts as delivered.
    if (m == 0 || list->GetType(m - 1) != VTYPE_INT) return true;
    std::shared_ptr<iecontrol::TScriptFunction> function;
    {
        // The function is copied out and the lock released before anything is queued. A one-time
        // function is erased in the same step, so a second message with its number finds nothing.
        std::lock_guard<std::mutex> hold(lock_);
        auto it = kept_.find(list->GetInt(m - 1));
        if (it == kept_.end()) return true;
        function = it->second.function;
        if (!it->second.registered) kept_.erase(it);
    }
    std::vector<TScriptValue> values;
    // Everything before the call number is an argument: a list of "ok", 5, 12 calls function 12
    // with "ok" and 5.
    for (std::size_t i = 0; i + 1 < m; ++i) values.push_back(ScriptValueOf(*list, i));
    // Never inside the call that answers: the page goes on first, as with the render process.
    std::weak_ptr<TDocumentExternal> weak = weak_from_this();
    // The queued task holds the function itself, which may already be gone from kept_, but the
    // binding only weakly. If the view ends before the task runs, the call is dropped.
    platform::QueueOnMainThread([weak, function, values] {
        auto self = weak.lock();
        if (self && self->view_.load()) function->Call(values);
    });
    return true;
}
