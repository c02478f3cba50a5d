// The engine started with its settings: a proxy, remote debugging on 127.0.0.1, a cache folder
// and a locale. One engine configuration per test program.
#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include "integration/engine/EngineHarness.h"
#include "platform/CodePage.h"
#include "platform/Modules.h"
#include "Loopback.h"

using namespace engine;
using namespace enginetest;

namespace {

int FreePort() { return testnet::UnusedLoopbackPort(); }

// A proxy on 127.0.0.1 that answers every request itself and keeps the first request's head.
class TProxy {
public:
    TProxy() {
        std::uint16_t p = 0;
        fd_ = testnet::ListenOnLoopback(8, p);
        port = p;
        thread_ = std::thread([this] {
            for (;;) {
                int c = accept(fd_, nullptr, nullptr);
                if (c < 0 || stop_) break;
                char buf[8192];
                ssize_t n = read(c, buf, sizeof buf);
                // A connection closed without sending anything leaves no entry, so head stays free
                // for the first one that does send.
                if (n > 0) {
                    std::lock_guard g(lock_);
                    if (head.empty()) head.assign(buf, static_cast<size_t>(n));
                    heads.emplace_back(buf, static_cast<size_t>(n));
                }
                const std::string body = "<html><head><title>via proxy</title></head><body>p</body></html>";
                const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                (void)!write(c, answer.data(), answer.size());
                close(c);
            }
        });
    }
    ~TProxy() {
        // Set before the shutdown, so that a connection accepted at that moment ends the loop
        // instead of being served.
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    // Whether a request began with this line (case-blind).
    bool Saw(const std::string& requestLine) {
        // The proxy's thread fills heads, so the search holds the same lock. rfind from position 0
        // can match only at the start, which makes it a prefix test.
        std::lock_guard g(lock_);
        for (const auto& h : heads)
            if (platform::LowerAscii(h).rfind(platform::LowerAscii(requestLine), 0) == 0) return true;
        return false;
    }
    int port = 0;
    std::string head;
private:
    std::mutex lock_;
    std::vector<std::string> heads;
    int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Started by the first call, in Configure, and kept until the program ends, so the tests share one
// proxy and its recorded requests.
TProxy& Proxy() {
    static TProxy proxy;
    return proxy;
}

std::string CacheFolder() {
    // mkdtemp replaces the six X in place, so dir holds the real name afterwards. The static runs
    // this once, and later calls return the same folder, or "" if none could be made.
    static std::string folder = [] {
        char dir[] = "/tmp/cvcacheXXXXXX";
        return std::string(mkdtemp(dir) ? dir : "");
    }();
    return folder;
}

// A host program's folder of its own, with a file of the host in it.
std::string HostFolder() {
    // The path ends in a slash, so callers append a file name directly. The last test expects
    // ajax=1 in the report with public/ajax.js present.
    static std::string folder = [] {
        char dir[] = "/tmp/cvhostXXXXXX";
        if (!mkdtemp(dir)) return std::string();
        const std::string f = std::string(dir) + "/";
        std::filesystem::create_directories(f + "public");
        std::ofstream(f + "public/ajax.js") << "// host";
        return f;
    }();
    return folder;
}

// The cache and host folders go with the test program.
class TCacheCleanup : public ::testing::Environment {
public:
    // Runs after the last test. The error_code overload reports a failed removal without throwing.
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(CacheFolder(), ec);
        std::filesystem::remove_all(HostFolder(), ec);
    }
};
const auto* kCleanup = ::testing::AddGlobalTestEnvironment(new TCacheCleanup);

// Picked once, so the port given to the engine is the one the debugging test connects to.
const int kDebugPort = FreePort();

// Set before the engine starts (the first Engine() in SetUp), not while tests are listed.
bool Configure() {
    auto& c = EngineConfig();
    c.settings.locale = "zh-CN";
    c.settings.cachePath = CacheFolder();
    c.settings.remoteDebuggingPort = kDebugPort;
    c.switches.push_back({"proxy-server", "127.0.0.1:" + std::to_string(Proxy().port)});
    c.settings.renderInfo.hostProgram = HostFolder() + "Deskshell";
    c.settings.renderInfo.trustedOrigins = {"native:", "https://index.test:8443/"};
    c.settings.renderInfo.switches = {{"EnableDebugLog", "1"}};
    return true;
}

class EngineSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs for each test, but the static makes Configure run once, before the first
        // Engine() call.
        static const bool configured = Configure();
        ASSERT_TRUE(configured);
        ASSERT_NE(Engine(), nullptr);
    }
};

// Names under .invalid never resolve in public DNS, so a loaded page with the proxy's title shows
// that the proxy answered.
TEST_F(EngineSettings, HttpGoesThroughTheProxyWithTheLocale) {
    TBrowserWindow w("http://site.invalid/page.html");
    ASSERT_TRUE(RunUntil([&] { return w.client->MainLoaded("site.invalid"); }));
    EXPECT_TRUE(RunUntil([&] { return w.client->browser->GetTitle() == "via proxy"; }, 5000));
    // head keeps the first request the proxy ever received, so this test must send its page
    // request before any other traffic goes there.
    const std::string head = platform::LowerAscii(Proxy().head);
    EXPECT_EQ(head.rfind("get http://site.invalid/page.html", 0), 0u) << Proxy().head;
    EXPECT_NE(head.find("accept-language: zh-cn"), std::string::npos) << Proxy().head;
}

TEST_F(EngineSettings, RemoteDebuggingAnswersOnLoopback) {
    TBrowserWindow w("cvtest://app/frame.html");
    ASSERT_TRUE(RunUntil([&] { return w.client->MainLoaded("frame.html"); }));
    const std::string url = w.client->browser->GetHost()->GetDevToolsUrl(true);
    EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(kDebugPort) + "/");
    // Something listens there, on 127.0.0.1.
    bool listening = false;
    // The port may open later than the page loads, so each round makes a new socket and tries
    // again.
    ASSERT_TRUE(RunUntil([&] {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(kDebugPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listening = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        return listening;
    }, 10000));
}

TEST_F(EngineSettings, CacheFolderIsUsed) {
    TBrowserWindow w("cvtest://app/frame.html");
    ASSERT_TRUE(RunUntil([&] { return w.client->MainLoaded("frame.html"); }));
    struct stat st {};
    ASSERT_EQ(stat(CacheFolder().c_str(), &st), 0);
    bool filled = false;
    // ls -A leaves out . and .., so an empty folder prints nothing and test -n fails. Files may
    // appear after the load, hence the polling; the final value is checked below.
    RunUntil([&] {
        filled = system(("test -n \"$(ls -A " + CacheFolder() + ")\"").c_str()) == 0;
        return filled;
    }, 5000);
    EXPECT_TRUE(filled) << "nothing written under " << CacheFolder();
}

// UR_UNKNOWN stands for not finished yet: the test waits until OnRequestComplete stores another
// status. The body is dropped.
class TDiscard : public CefRefCounted<ICefUrlRequestClient> {
public:
    void OnRequestComplete(CefRefPtr<ICefUrlRequest> r) override { status = r->GetRequestStatus(); }
    void OnDownloadData(CefRefPtr<ICefUrlRequest>, const void*, size_t) override {}
    std::atomic<int> status{UR_UNKNOWN};
};

TEST_F(EngineSettings, UrlRequestsGoThroughTheProxy) {
    auto request = CefRequestCreate();
    request->SetUrl("http://api.invalid/data");
    CefRefPtr<TDiscard> client(new TDiscard);
    auto r = CefAdopt(Engine()->urlrequest_create(request.get(), client.get()));
    ASSERT_TRUE(RunUntil([&] { return client->status != UR_UNKNOWN; }));
    EXPECT_EQ(client->status, UR_SUCCESS);
    // The trailing space ends the URL, so a request for /data2 would not match. Saw is used since
    // head may belong to an earlier test's request.
    EXPECT_TRUE(Proxy().Saw("GET http://api.invalid/data ")) << Proxy().head;
}

TEST_F(EngineSettings, RenderSideKnowsTheHostItServes) {
    TBrowserWindow w("cvtest://app/frame.html");
    ASSERT_TRUE(RunUntil([&] { return w.client->MainLoaded("frame.html"); }));
    w.client->browser->GetMainFrame()->ExecuteJavaScript("testobj.Report('host:' + testobj.HostInfo());", "", 0);
    ASSERT_TRUE(RunUntil([&] { return w.client->HasReport("host:"); }));
    // Each origin and switch is followed by a comma, the last one too, so the single configured
    // switch gives "EnableDebugLog=1,".
    EXPECT_EQ(w.client->Report("host:"), "host:program=" + HostFolder() + ";ajax=1;framework=" + platform::ProgramFolder() +
                                             ";trusted=native:,https://index.test:8443/,;switches=EnableDebugLog=1,");
}

}  // namespace
