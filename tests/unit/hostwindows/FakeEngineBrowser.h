/*
 * Lets a test play the engine without loading or running anything. A browser owns a main frame
 * with identifier 1 and a sub frame with identifier 2, and each frame points back to it. What is
 * asked of either frame lands in the browser's one list of calls, in order, and process messages
 * land in a second list, so a test acts on the view first and reads both lists afterwards.
 * Addresses and page source are whatever the test has set.
 */
#pragma once
// An engine browser and its frames as the view sees them through the seam, recording what the
// view asks of them.
#include <string>
#include <vector>

#include "engine/CefBrowser.h"
#include "engine/CefV8.h"

class TFakeBrowser;

class TFakeFrame : public engine::CefRefCounted<engine::ICefFrame> {
public:
    TFakeFrame(TFakeBrowser* b, bool main, std::string url) : browser_(b), main_(main), url_(std::move(url)) {}
    bool IsValid() const override { return true; }
    bool IsMain() const override { return main_; }
    // The numbers must agree with GetFrame and GetFrameIdentifiers of the browser.
    int64_t GetIdentifier() const override { return main_ ? 1 : 2; }
    std::string GetName() const override { return {}; }
    std::string GetUrl() const override { return url_; }
    engine::CefRefPtr<engine::ICefBrowser> GetBrowser() const override;
    void LoadUrl(const std::string& url) override;
    void ExecuteJavaScript(const std::string& code, const std::string&, int) override;
    // Hands over `source` at once, or with holdSource when DeliverSource is called, as the
    // engine does later.
    void GetSource(engine::CefRefPtr<engine::ICefStringVisitor> visitor) override {
        // Only one visitor is kept; a second request before delivery replaces the first.
        if (holdSource) held = visitor;
        else if (visitor) visitor->Visit(source);
    }
    void DeliverSource() {
        // The held visitor is cleared before the visit, so one that asks for the source again from
        // inside Visit is kept for the next delivery.
        if (auto v = held) {
            held = nullptr;
            v->Visit(source);
        }
    }
    engine::CefRefPtr<engine::ICefv8Context> GetV8Context() const override { return {}; }
    void SetUrl(const std::string& url) { url_ = url; }
    std::string source;
    bool holdSource = false;
    engine::CefRefPtr<engine::ICefStringVisitor> held;

private:
    // Plain pointer, since a counted one would form a cycle with the browser's references to its
    // frames. A frame must not be used once its browser is gone.
    TFakeBrowser* browser_;
    bool main_;
    std::string url_;
};

class TFakeBrowser : public engine::CefRefCounted<engine::ICefBrowser> {
public:
    explicit TFakeBrowser(int id) : id_(id) {
        main_ = engine::CefRefPtr<TFakeFrame>(new TFakeFrame(this, true, "about:blank"));
        sub_ = engine::CefRefPtr<TFakeFrame>(new TFakeFrame(this, false, "http://h/sub.html"));
    }
    int32_t GetIdentifier() const override { return id_; }
    bool IsSame(engine::CefRefPtr<engine::ICefBrowser> that) const override { return that && that->GetIdentifier() == id_; }
    engine::CefRefPtr<engine::ICefBrowserHost> GetHost() override { return {}; }
    bool IsLoading() const override { return false; }
    void Reload() override { calls.push_back("reload"); }
    void StopLoad() override {}
    engine::CefRefPtr<engine::ICefFrame> GetMainFrame() override { return main_; }
    // Every identifier other than 1 gives the sub frame, even an unknown one.
    engine::CefRefPtr<engine::ICefFrame> GetFrame(int64_t id) override { return id == 1 ? main_ : sub_; }
    std::vector<int64_t> GetFrameIdentifiers() override { return {1, 2}; }
    std::string GetTitle() const override { return {}; }
    bool SendProcessMessage(engine::TCefProcessId, engine::CefRefPtr<engine::ICefProcessMessage> m) override {
        sent.push_back(m);
        return true;
    }

    TFakeFrame& Main() { return *main_; }
    TFakeFrame& Sub() { return *sub_; }
    std::vector<std::string> calls;  // "load:<url>", "js:<code>"
    std::vector<engine::CefRefPtr<engine::ICefProcessMessage>> sent;  // to the render side

private:
    int id_;
    engine::CefRefPtr<TFakeFrame> main_, sub_;
};

// Defined down here because it needs the complete browser type.
inline engine::CefRefPtr<engine::ICefBrowser> TFakeFrame::GetBrowser() const {
    return engine::CefRefPtr<engine::ICefBrowser>(browser_);
}
inline void TFakeFrame::LoadUrl(const std::string& url) {
    browser_->calls.push_back("load:" + url);
    // Only the main frame takes on the address at once; the sub frame changes it through SetUrl
    // alone.
    if (main_) url_ = url;
}
inline void TFakeFrame::ExecuteJavaScript(const std::string& code, const std::string&, int) {
    browser_->calls.push_back("js:" + code);
}
