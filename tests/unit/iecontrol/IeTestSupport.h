#pragma once
// The control tests' ground: a folder of pages, a "native" resource handler serving pages from
// memory (answering late, from another thread, in small chunks), message boxes and the log
// caught, and a loop that runs until a condition holds.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/iecontrol/IeWebBrowser.h"
#include "platform/MessageBox.h"
#include "unit/windows/WindowTestSupport.h"

namespace ie_test {

struct TSitePage {
    int status = 200;
    std::string mime = "text/html";
    std::string body;
    std::string redirect;
    bool neverAnswers = false;  // the handler waits until it is cancelled
};

// Pages by URL, served by handlers of the resource-handler shape.
class TMemorySite {
public:
    void Put(const std::string& url, TSitePage page);
    void Put(const std::string& url, const std::string& html) { Put(url, TSitePage{200, "text/html", html, "", false}); }
    iecontrol::TResourceRoute Route();  // the factory for the router
    std::vector<std::string> Requests() const;
    int Cancels() const { return state_->cancels->load(); }

private:
    // Shared with the handlers and the route, which fetches may outlive the test with.
    struct TState {
        std::mutex lock;
        std::map<std::string, TSitePage> pages;
        std::vector<std::string> requests;
        std::shared_ptr<std::atomic<int>> cancels = std::make_shared<std::atomic<int>>(0);
    };
    std::shared_ptr<TState> state_ = std::make_shared<TState>();
};

class IeControlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file under the test folder and answers its file URL.
    std::string WritePage(const std::string& name, const std::string& content);
    std::string LogText() const;
    // Hooks every event of the control into `events` ("before:url", "begin", "complete",
    // "nav:url", "title:text", "doc:url", "status:text", "newwindow").
    void Record(iecontrol::TIeWebBrowser& browser, const std::string& prefix = "");
    bool Has(const std::string& event) const;
    // Navigates and serves the loop until document-complete (or 5 s).
    bool Load(iecontrol::TIeWebBrowser& browser, const std::string& url);

    std::string folder;
    TMemorySite site;
    std::vector<std::string> events;
    std::vector<platform::MessageBoxRequest> boxes;
};

using windows_test::PumpUntil;
// Serves the loop for a while (for things that must not happen).
void PumpFor(int ms);

}  // namespace ie_test
