#pragma once
// The handler behind every function of a context's page objects: a call becomes a page-call
// message to the browser process; a synchronous one waits for its answer in the reply block.
#include <cstdint>
#include <functional>
#include <string>

#include "Hostcore/render/SyncReply.h"
#include "engine/CefV8.h"

class TExternalHandler : public engine::CefRefCounted<engine::ICefv8Handler> {
public:
    explicit TExternalHandler(std::int32_t browserId) : FBrowserId(browserId) {}
    std::int32_t BrowserId() const { return FBrowserId; }

protected:
    std::int32_t FBrowserId;
};

class TCorvaneAppExternal : public TExternalHandler {
public:
    // `allowed` answers whether the view may use the named function now.
    TCorvaneAppExternal(std::int32_t browserId, std::function<bool(const std::string& name)> allowed);
    const std::string& sEventName() const { return FSyncReply.Key(); }

    bool Execute(const std::string& name, engine::CefRefPtr<engine::ICefv8Value> object,
                 const engine::TCefv8ValueArray& arguments, engine::CefRefPtr<engine::ICefv8Value>& retval,
                 std::string& exception) override;

private:
    std::function<bool(const std::string&)> FAllowed;
    TSyncReply FSyncReply;
};

// Builds and sends the page-call message of `name` from the context's browser; answers the
// call number of the function it kept (0 = none).
std::int32_t SendJsCall(bool sync, engine::CefRefPtr<engine::ICefv8Context> context, engine::CefRefPtr<engine::ICefv8Value> object,
                        const engine::TCefv8ValueArray& arguments, const std::string& name, const std::string& key);
