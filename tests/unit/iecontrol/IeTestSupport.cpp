#include "IeTestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/iecontrol/DocumentRouter.h"
#include "engine/iecontrol/FetchThreads.h"
#include "platform/MessageLoop.h"
#include "platform/ui/Presenter.h"
#include "shared/LogWriter.h"

namespace ie_test {
namespace {

class SessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string session = "ietest" + std::to_string(::getpid());
        ::setenv("CORVANE_WINDOW_SESSION", session.c_str(), 1);
    }
};
[[maybe_unused]] auto* gSession = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

// Answers late and in small chunks, so the fetch side's waiting and reassembly are exercised.
class TMemoryHandler : public iecontrol::IResourceHandler {
public:
    TMemoryHandler(TSitePage page, std::shared_ptr<std::atomic<int>> cancels)
        : page_(std::move(page)), cancels_(std::move(cancels)) {}

    bool ProcessRequest(const iecontrol::TFetchRequest&, std::shared_ptr<iecontrol::IResourceCallback> cb) override {
        if (page_.neverAnswers) return true;
        std::thread([cb]() {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            cb->Cont();
        }).detach();
        return true;
    }
    void GetResponseHeaders(iecontrol::TFetchResponse& response, std::int64_t& length, std::string& redirect) override {
        response.status = page_.status;
        response.mimeType = page_.mime;
        length = page_.redirect.empty() && page_.body.size() % 2 ? -1 : static_cast<std::int64_t>(page_.body.size());
        redirect = page_.redirect;
    }
    bool ReadResponse(void* out, int want, int& got, std::shared_ptr<iecontrol::IResourceCallback> cb) override {
        got = 0;
        if (pos_ >= page_.body.size()) return false;
        if (++reads_ % 3 == 0) {  // "more later"
            std::thread([cb]() { cb->Cont(); }).detach();
            return true;
        }
        size_t n = std::min<size_t>({7, static_cast<size_t>(want), page_.body.size() - pos_});
        std::copy_n(page_.body.data() + pos_, n, static_cast<char*>(out));
        pos_ += n;
        got = static_cast<int>(n);
        return true;
    }
    void Cancel() override { ++*cancels_; }

private:
    TSitePage page_;
    std::shared_ptr<std::atomic<int>> cancels_;
    size_t pos_ = 0;
    int reads_ = 0;
};

}  // namespace

void TMemorySite::Put(const std::string& url, TSitePage page) {
    std::lock_guard<std::mutex> g(state_->lock);
    state_->pages[url] = std::move(page);
}

iecontrol::TResourceRoute TMemorySite::Route() {
    auto state = state_;
    return [state](const iecontrol::TFetchRequest& request) -> std::shared_ptr<iecontrol::IResourceHandler> {
        std::lock_guard<std::mutex> g(state->lock);
        state->requests.push_back(request.url);
        auto it = state->pages.find(request.url);
        TSitePage page = it != state->pages.end() ? it->second : TSitePage{404, "text/html", "<title>none</title>", "", false};
        return std::make_shared<TMemoryHandler>(page, state->cancels);
    };
}

std::vector<std::string> TMemorySite::Requests() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->requests;
}

void IeControlTest::SetUp() {
    char tmpl[] = "/tmp/ietestXXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    folder = tmpl;
    iecontrol::ResetDocumentRouterForTests();
    iecontrol::GetDocumentRouter()->RegisterSchemeHandler("native", site.Route());
    SetLogFolderForTests(folder + "/log");
    ResetLogWriterForTests();
    LogEnabled = true;
    // The presenter puts in its own dialogs when it starts: decided first, so the answers below stay.
    ui::InitPresenter();
    platform::SetMessageBoxSink([this](const platform::MessageBoxRequest& r) {
        boxes.push_back(r);
        return platform::IDOK;
    });
}

void IeControlTest::TearDown() {
    platform::SetMessageBoxSink({});
    LogEnabled = false;
    // The test's controls are gone and their loads cancelled; their fetches end before the
    // test's folder and site do.
    EXPECT_TRUE(iecontrol::WaitForFetchThreads(30000)) << "a page fetch did not end";
    iecontrol::ResetDocumentRouterForTests();
    PumpFor(20);
    std::filesystem::remove_all(folder);
}

std::string IeControlTest::WritePage(const std::string& name, const std::string& content) {
    std::string path = folder + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return "file://" + path;
}

std::string IeControlTest::LogText() const {
    std::string all;
    if (!std::filesystem::exists(folder + "/log")) return all;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/log")) {
        std::ifstream in(entry.path());
        std::stringstream ss;
        ss << in.rdbuf();
        all += ss.str();
    }
    return all;
}

void IeControlTest::Record(iecontrol::TIeWebBrowser& b, const std::string& p) {
    b.OnBeforeNavigate2 = [this, p](auto*, const std::string& url, bool&) { events.push_back(p + "before:" + url); };
    b.OnDownloadBegin = [this, p](auto*) { events.push_back(p + "begin"); };
    b.OnDownloadComplete = [this, p](auto*) { events.push_back(p + "complete"); };
    b.OnNavigateComplete2 = [this, p](auto*, const std::string& url) { events.push_back(p + "nav:" + url); };
    b.OnTitleChange = [this, p](auto*, const std::string& t) { events.push_back(p + "title:" + t); };
    b.OnDocumentComplete = [this, p](auto*, const std::string& url) { events.push_back(p + "doc:" + url); };
    b.OnStatusTextChange = [this, p](auto*, const std::string& t) { events.push_back(p + "status:" + t); };
}

bool IeControlTest::Has(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
}

bool IeControlTest::Load(iecontrol::TIeWebBrowser& browser, const std::string& url) {
    bool done = false;
    auto previous = browser.OnDocumentComplete;
    browser.OnDocumentComplete = [&done, previous](iecontrol::TIeWebBrowser* s, const std::string& u) {
        if (previous) previous(s, u);
        done = true;
    };
    browser.Navigate(url);
    bool ok = PumpUntil([&] { return done; });
    browser.OnDocumentComplete = previous;
    return ok;
}

void PumpFor(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    PumpUntil([&] { return std::chrono::steady_clock::now() >= until; }, ms + 1000);
}

}  // namespace ie_test
