#pragma once
// The page objects (window.external, Form, Portico) of a view on the document engine: each call
// becomes the page-call message the render side would send and goes to the same dispatcher, in
// this process. Synchronous calls return the dispatcher's answer at once; a kept function argument
// is called back, from the main loop, when the dispatcher sends its "CallJsFunObj" (a registered
// one for as long as its page lives). Only pages of trusted origins get the objects and members.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/CefValues.h"
#include "engine/iecontrol/ScriptValue.h"

class TMyBrowser;

class TDocumentExternal : public iecontrol::IExternalBinding,
                          public std::enable_shared_from_this<TDocumentExternal> {
public:
    explicit TDocumentExternal(TMyBrowser& view);

    std::vector<std::string> Objects(const std::string& pageUrl) override;
    bool HasMember(const std::string& object, const std::string& name) override;
    iecontrol::TScriptValue Call(const std::string& object, const std::string& name,
                                 const std::vector<iecontrol::TScriptValue>& args) override;

    // A "CallJsFunObj" for a kept function: queued for the main loop; true when the binding
    // still serves a view (as a sent message is, whether or not the function is still there).
    bool CallBack(engine::CefRefPtr<engine::ICefProcessMessage> message);
    // The view is going: nothing is dispatched or called back any more.
    void Forget() { view_.store(nullptr); }

private:
    // The page shown now; "" without one.
    std::string DocumentUrl() const;
    // Trusted, or logged once per document as refused.
    bool Trusted(const std::string& url);
    std::int32_t Keep(std::shared_ptr<iecontrol::TScriptFunction> function, bool registered);

    struct TKept {
        std::shared_ptr<iecontrol::TScriptFunction> function;
        bool registered;  // answers every call, not only the first
    };

    std::atomic<TMyBrowser*> view_;
    std::atomic<std::int32_t> callCounter_{0};
    std::uint64_t replyCounter_ = 0;  // main thread
    std::mutex lock_;  // kept_: a callback may be sent from another thread
    std::map<std::int32_t, TKept> kept_;
    std::string withheldFrom_;  // the last document refused, logged once
};
