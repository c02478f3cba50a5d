/*
 * Presents a WebKit web page, its frames, script contexts and JavaScript values through CEF-style
 * interfaces. Frames and contexts hold counted references to a TRBrowser, and a context also holds
 * its frame. Calling Gone on the browser clears the page pointer, which makes the frames and
 * contexts that share it report themselves invalid together. Values stand outside that chain: each
 * owns a reference to its JSCValue and answers from that alone.
 */
#pragma once
// Render-side objects of the engine module (web process), over JavaScriptCore values.
#include <map>
#include <string>
#include <vector>
#include <webkit2/webkit-web-extension.h>
#include "engine/CefApp.h"
#include "engine/CefV8.h"
#include "engine/webkit/Messages.h"

namespace engine::wk {

class TRContext;

// An empty wrapper is allowed: the inline type tests then answer false and the inline getters give
// false or 0 without calling JavaScriptCore. The type tests overlap, because an array or a
// function is also an object to JavaScriptCore, so test for the narrower kind first.
class TRValue : public CefRefCounted<ICefv8Value> {
public:
    // Takes a reference of its own, so the caller still has to release the one it holds. The null
    // test comes first because g_object_ref does not accept null.
    explicit TRValue(JSCValue* v) : v_(v ? JSC_VALUE(g_object_ref(v)) : nullptr) {}
    ~TRValue() override;
    // Lends the pointer without adding a reference. It may be null, and keeping it longer than
    // this wrapper needs a g_object_ref.
    JSCValue* Js() const { return v_; }

    bool IsValid() const override { return v_ != nullptr; }
    bool IsUndefined() const override { return v_ && jsc_value_is_undefined(v_); }
    bool IsNull() const override { return v_ && jsc_value_is_null(v_); }
    bool IsBool() const override { return v_ && jsc_value_is_boolean(v_); }
    bool IsInt() const override;
    bool IsUInt() const override;
    // True for whole numbers too: 3 passes as well as 3.5.
    bool IsDouble() const override { return v_ && jsc_value_is_number(v_); }
    bool IsDate() const override;
    bool IsString() const override { return v_ && jsc_value_is_string(v_); }
    bool IsObject() const override { return v_ && jsc_value_is_object(v_); }
    bool IsArray() const override { return v_ && jsc_value_is_array(v_); }
    bool IsFunction() const override { return v_ && jsc_value_is_function(v_); }
    bool IsSame(CefRefPtr<ICefv8Value> that) const override;
    // Converts by JavaScript truthiness instead of requiring a boolean, so a non-empty string
    // gives true.
    bool GetBoolValue() const override { return v_ && jsc_value_to_boolean(v_); }
    // Converts as JavaScript does, dropping the fraction: 3.7 gives 3.
    int32_t GetIntValue() const override { return v_ ? jsc_value_to_int32(v_) : 0; }
    uint32_t GetUIntValue() const override;
    double GetDoubleValue() const override;
    std::string GetStringValue() const override;
    bool HasValueByKey(const std::string& key) const override;
    CefRefPtr<ICefv8Value> GetValueByKey(const std::string& key) const override;
    bool SetValueByKey(const std::string& key, CefRefPtr<ICefv8Value> value, int attributes) override;
    int GetArrayLength() const override;
    CefRefPtr<ICefv8Value> GetValueByIndex(int index) const override;
    std::string GetFunctionName() const override;
    CefRefPtr<ICefv8Handler> GetFunctionHandler() const override;
    CefRefPtr<ICefv8Value> ExecuteFunctionWithContext(CefRefPtr<ICefv8Context> context, CefRefPtr<ICefv8Value> object,
                                                      const TCefv8ValueArray& arguments) override;
    bool HasException() const override { return !exception_.empty(); }
    std::string GetException() const override { return exception_; }

private:
    JSCValue* v_;
    // Serves as text and flag in one: HasException is true exactly while this is not empty.
    std::string exception_;
};

// Copies the id out of the page at construction, so GetIdentifier and IsSame keep working after
// Gone.
class TRBrowser : public CefRefCounted<ICefBrowser> {
public:
    explicit TRBrowser(WebKitWebPage* page) : page_(page), id_(static_cast<int32_t>(webkit_web_page_get_id(page))) {}
    WebKitWebPage* Page() const { return page_; }
    // The page pointer is stored without a reference, so it has to be cleared before the page is
    // freed. Page() returns null from then on, and callers must test for that.
    void Gone() { page_ = nullptr; }
    int64_t MainFrameId() const { return mainFrameId_; }
    void SetMainFrameId(int64_t id) { mainFrameId_ = id; }

    int32_t GetIdentifier() const override { return id_; }
    // Compares ids, not addresses, so two wrappers made for one page count as the same browser.
    bool IsSame(CefRefPtr<ICefBrowser> that) const override { return that && that->GetIdentifier() == id_; }
    CefRefPtr<ICefBrowserHost> GetHost() override { return {}; }
    bool IsLoading() const override { return false; }
    void Reload() override;
    void StopLoad() override {}
    CefRefPtr<ICefFrame> GetMainFrame() override;
    CefRefPtr<ICefFrame> GetFrame(int64_t identifier) override;
    std::vector<int64_t> GetFrameIdentifiers() override;
    std::string GetTitle() const override;
    bool SendProcessMessage(TCefProcessId target, CefRefPtr<ICefProcessMessage> message) override;

private:
    TSender Sender() const;
    WebKitWebPage* page_;
    int32_t id_;
    // Stays -1 until SetMainFrameId is called.
    int64_t mainFrameId_ = -1;
};

class TRFrame : public CefRefCounted<ICefFrame> {
public:
    TRFrame(CefRefPtr<TRBrowser> browser, WebKitFrame* frame);
    ~TRFrame() override;
    bool IsValid() const override { return browser_->Page() != nullptr; }
    bool IsMain() const override { return main_; }
    int64_t GetIdentifier() const override { return id_; }
    std::string GetName() const override;
    std::string GetUrl() const override;
    CefRefPtr<ICefBrowser> GetBrowser() const override { return CefRefPtr<ICefBrowser>(browser_.get()); }
    void LoadUrl(const std::string& url) override;
    void ExecuteJavaScript(const std::string& code, const std::string& scriptUrl, int startLine) override;
    void GetSource(CefRefPtr<ICefStringVisitor> visitor) override;
    CefRefPtr<ICefv8Context> GetV8Context() const override;
private:
    // Must not be null, since IsValid dereferences it unchecked.
    CefRefPtr<TRBrowser> browser_;
    WebKitFrame* frame_;
    int64_t id_;
    bool main_;
};

class TRContext : public CefRefCounted<ICefv8Context> {
public:
    TRContext(JSCContext* ctx, CefRefPtr<TRBrowser> browser, CefRefPtr<TRFrame> frame);
    ~TRContext() override;
    JSCContext* Js() const { return ctx_; }
    void Invalidate() { valid_ = false; }

    // A context ends in two ways: Invalidate ends this one alone, while Gone on the shared browser
    // ends those of the whole page.
    bool IsValid() const override { return valid_ && browser_->Page() != nullptr; }
    CefRefPtr<ICefBrowser> GetBrowser() const override { return CefRefPtr<ICefBrowser>(browser_.get()); }
    CefRefPtr<ICefFrame> GetFrame() const override { return CefRefPtr<ICefFrame>(frame_.get()); }
    CefRefPtr<ICefv8Value> GetGlobal() const override;
    bool Enter() override;
    bool Exit() override;
    bool IsSame(CefRefPtr<ICefv8Context> that) const override;
    bool Eval(const std::string& code, CefRefPtr<ICefv8Value>& retval, std::string& exception) override;

private:
    JSCContext* ctx_;
    CefRefPtr<TRBrowser> browser_;
    CefRefPtr<TRFrame> frame_;
    bool valid_ = true;
};

// The context values are made in: the entered one, else the one running a native function.
JSCContext* CurrentJsContext();
CefRefPtr<TRContext> ContextOf(JSCContext* ctx);
CefRefPtr<TRContext> ContextOfFrame(int64_t frameId);

}  // namespace engine::wk
