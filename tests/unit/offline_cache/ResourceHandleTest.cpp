// Request handling of the offline cache, over the engine module's real URL requests to a real
// HTTP server on 127.0.0.1: which answer each request gets (cache, 500, network), what is stored,
// the time-out rule and page scripts that never reach the page.
#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "CacheTestKit.h"
#include "HandlerDriver.h"
#include "Hostcore/offline/ResourceHandle.h"
#include "Hostcore/portico/Portico.h"
#include "engine/EngineApi.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/FileNames.h"
#include "platform/Modules.h"
#include "shared/LogWriter.h"
#include "unit/http/support/ScriptedHttpServer.h"
#include "unit/platform_services/TempDir.h"

using namespace cachetest;
using namespace handlertest;
namespace fs = std::filesystem;

namespace {

// The engine module's entries, so that the handler's URL requests are the engine's own.
bool BindEngine() {
    // Static because the engine is given its address, which must stay good from one test to the
    // next.
    static engine::TCefEngineApi api{};
    // The module is loaded and bound once per process, and the result is kept, even a failure. The
    // handle is not closed, since the entries in the table point into the module.
    static bool bound = [] {
        void* h = dlopen(platform::JoinPath(platform::ProgramFolder(), platform::MapFileName("libcef.dll")).c_str(), RTLD_NOW);
        std::string missing;
        return h && engine::BindEngineApi(h, api, missing);
    }();
    // Repeated on each call, because TearDown takes the table away after every test.
    if (bound) engine::SetCurrentEngineApi(&api);
    return bound;
}

class ResourceHandle : public ::testing::Test {
protected:
    // Starts each test with its own log folder, store and server. The log is switched on because
    // the tests read from it which way a request went.
    void SetUp() override {
        ASSERT_TRUE(BindEngine());
        SetLogFolderForTests(dir / "log");
        ResetLogWriterForTests();
        LogEnabled = true;
        GetPortico().ControlParams.iRequestTimeOut = 3000;
        host = server.Url("/");
        root = dir / "store/";
        m.LoadIndex(root, "", 1000, {{"web", host}});
        FastTimings(m);
        // Probes a closed port: a network marked down stays down.
        if (StartsCache()) m.Start("http://127.0.0.1:1/");
    }
    // Lets a derived fixture do without the cache thread while keeping the rest of the set-up.
    virtual bool StartsCache() const { return true; }
    void TearDown() override {
        LogEnabled = false;
        SetLogFolderForTests("");
        engine::SetCurrentEngineApi(nullptr);
    }

    // What the view makes for a request of the offline host (or of no host, for a script).
    PCvResoureData NewRecord(const std::string& url, bool script, bool offline = true) {
        auto* r = new TCvResoureData();
        r->sUrl = url;
        // The key starts out as the full address. The handler turns it into the stored form, which
        // is why the tests look entries up by a path without the host.
        r->sIndexKey = url;
        r->bIsPsScript = script;
        if (offline) {
            r->sBufferDir = "web";
            r->sBufferHost = host;
        }
        r->sStoreRoot = root + r->sBufferDir + "/";
        return r;
    }
    static engine::CefRefPtr<engine::ICefRequest> Request(const std::string& url) {
        auto r = engine::CefRequestCreate();
        r->SetUrl(url);
        r->SetMethod("GET");
        return r;
    }
    // A null manager stands for the fixture's own one. The ready callback matters only to page
    // scripts, which receive their text through it.
    engine::CefRefPtr<TcvCefResourceHandle> Handler(const std::string& url, bool preload, bool script = false,
                                                     bool offline = true, TcvCefResourceHandle::TScriptReady ready = {},
                                                     TResManage* manage = nullptr) {
        return engine::CefRefPtr<TcvCefResourceHandle>(new TcvCefResourceHandle(
            NewRecord(url, script, offline), nullptr, nullptr, "", Request(url), preload, manage ? manage : &m, ready));
    }
    TDriven Fetch(const std::string& path, bool preload) {
        const std::string url = host + path;
        // Small reads: the body crosses several ReadResponse calls.
        return Drive(Handler(url, preload), Request(url), 5);
    }
    // An entry of the store as an earlier answer left it.
    void Cache(const std::string& key, const std::string& body, const std::string& mime) {
        // Goes through the manager like a real answer, so both the content file and the index
        // entry exist. The wait covers both, since the thread works later.
        m.AppendRes(Record(root, "web", key, body, mime));
        ASSERT_TRUE(WaitForCache([&] { return m.PendingCount() == 0 && Entry(key).has_value(); }));
    }
    // Returns a copy of what the manager knows, or nothing when the key is not in the index.
    std::optional<TCvResoureData> Entry(const std::string& key) {
        TCvResoureData k, e;
        k.sBufferDir = "web";
        k.sIndexKey = key;
        if (!m.FindRes(k, e)) return std::nullopt;
        return e;
    }
    // Keeps a missing entry apart from an entry whose file is gone, so a failed comparison tells
    // which it was.
    std::string Stored(const std::string& key) {
        auto e = Entry(key);
        return e ? platform::ReadWholeFile(e->sStoreRoot + e->sStoreFileName).value_or("<no file>") : "<no entry>";
    }
    // Tests compare this count before and after a request: an unchanged number proves that the
    // server was not asked.
    int Hits() { return static_cast<int>(server.Requests().size()); }
    // Joins every file of the log folder. The text grows through a whole test, so each case needs
    // an address of its own to find its lines.
    std::string Log() {
        std::string all;
        for (const auto& f : fs::directory_iterator(dir / "log")) {
            std::ifstream in(f.path(), std::ios::binary);
            all += std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        return all;
    }

    TempDir dir;
    // The body repeats the requested path, so a test can tell a network answer from a cached one
    // and see the exact address that was sent. Words in the path, such as "missing" or "keyed",
    // select the special answers.
    httptest::TScriptedHttpServer server{[](const httptest::TRequest& r) {
        auto a = httptest::TResponse::Text(200, "OK", "net:" + r.target);
        a.headers = {{"Content-Type", "text/javascript"}};
        if (r.target.find("missing") != std::string::npos) {
            a = httptest::TResponse::Text(404, "Not Found", "no such page");
            a.headers = {{"Content-Type", "text/html"}};
        }
        if (r.target.find("keyed") != std::string::npos) a.headers.push_back({"Catch-Key", "Shared/KEY.js"});
        if (r.target.find("login") != std::string::npos) a.headers.push_back({"Set-Cookie", "sid=abc; Path=/"});
        return a;
    }};
    std::string host, root;
    // Declared last, so the manager goes before the server and the folder that it uses.
    TResManage m;
};

}  // namespace

TEST_F(ResourceHandle, DecisionTable) {
    enum Store { kFile, kNone, kFileMissing };
    enum Answer { kCache, k500, kNetwork };
    // A copy is used first only on preload or when the network is marked down. An index entry
    // whose file is gone leads to the network even then, while no entry at all gives 500.
    struct Case {
        bool preload, networkUp;
        Store store;
        Answer answer;
        const char* logEnd;  // the end of the "缓存中加载End：" line, "" = none
    } cases[] = {
        {true, true, kFile, kCache, "]"},
        {true, false, kFile, kCache, "]"},
        {false, false, kFile, kCache, "]"},
        {true, true, kNone, kNetwork, " [未被缓存，向服务器请求]"},
        {true, false, kNone, k500, " [未被缓存，但网无法连接]"},
        {false, false, kNone, k500, " [未被缓存，但网无法连接]"},
        {true, true, kFileMissing, kNetwork, ""},
        {false, false, kFileMissing, kNetwork, ""},
        {false, true, kFile, kNetwork, ""},
        {false, true, kNone, kNetwork, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has its own path, so entries and log lines of earlier cases cannot match.
        const std::string path = "r" + std::to_string(n++) + ".js";
        SCOPED_TRACE(path);
        if (c.store != kNone) Cache(path, "cached " + path, "text/cached");
        // Removes the content file alone; the index still lists the entry.
        if (c.store == kFileMissing) fs::remove(Entry(path)->sStoreRoot + Entry(path)->sStoreFileName);
        // Set directly rather than by a real failure. The probe asks a closed port, so the thread
        // cannot switch it back up during the case.
        m.bCanConect = c.networkUp;
        const int hits = Hits();
        TDriven d = Fetch(path, c.preload);
        // Restored before the checks, so that a failed one does not leave the next case with the
        // network down.
        m.bCanConect = true;
        ASSERT_TRUE(d.continued);
        switch (c.answer) {
            case kCache:
                EXPECT_EQ(d.status, 200);
                EXPECT_EQ(d.text, "OK");
                EXPECT_EQ(d.mime, "text/cached");
                EXPECT_EQ(d.body, "cached " + path);
                // A cached answer knows its length beforehand, so the announced length must equal
                // the bytes read.
                EXPECT_EQ(d.length, static_cast<int64_t>(d.body.size()));
                EXPECT_EQ(Hits(), hits);
                break;
            case k500:
                EXPECT_EQ(d.status, 500);
                EXPECT_EQ(d.text, "内部服务器错误。");
                EXPECT_EQ(d.mime, "");
                EXPECT_EQ(d.body, "");
                EXPECT_EQ(d.length, 0);
                EXPECT_EQ(Hits(), hits);
                // The 500 answer is made up for the page and must not find its way into the store.
                EXPECT_FALSE(Entry(path));
                break;
            case kNetwork:
                EXPECT_EQ(d.status, 200);
                EXPECT_EQ(d.mime, "text/javascript");
                EXPECT_EQ(d.body, "net:/" + path);
                EXPECT_EQ(Hits(), hits + 1);
                // The network's answer replaces or makes the entry.
                EXPECT_TRUE(WaitForCache([&] { return Stored(path) == "net:/" + path; })) << Stored(path);
                break;
        }
        const std::string log = Log();
        const std::string url = host + path;
        // The log shows a try of the cache only under this condition. With the network up and no
        // preload, even an existing copy is passed over.
        const bool triedCache = c.preload || !c.networkUp;
        EXPECT_EQ(log.find("缓存中加载Begin：" + url) != std::string::npos, triedCache);
        if (*c.logEnd) {
            // For a hit only the opening bracket is compared, because the text inside it varies.
            const std::string end = "缓存中加载End：" + url + (c.answer == kCache ? " [" : c.logEnd);
            EXPECT_NE(log.find(end), std::string::npos) << end;
        } else {
            EXPECT_EQ(log.find("缓存中加载End：" + url), std::string::npos);
        }
        EXPECT_NE(log.find("请求头：" + url), std::string::npos);
    }
}

TEST_F(ResourceHandle, NetworkAnswersAndWhatIsStored) {
    // Marked "&_" parameters do not make a new entry; "?_" opens the query and stays.
    EXPECT_EQ(Fetch("A.js?v=1&_t=1628&x=2", false).body, "net:/A.js?v=1&_t=1628&x=2");
    // The key loses "&_t=1628" and is put in lower case, while the stored body proves that the
    // server was sent the address unchanged.
    EXPECT_TRUE(WaitForCache([&] { return Stored("a.js?v=1&x=2") == "net:/A.js?v=1&_t=1628&x=2"; }));
    // A server-given key, lower-cased.
    EXPECT_EQ(Fetch("keyed.js", false).status, 200);
    EXPECT_TRUE(WaitForCache([&] { return Stored("shared/key.js") == "net:/keyed.js"; }));
    // A 404 page is stored like any body.
    TDriven missing = Fetch("missing.html", false);
    // The page sees the real status now; the same page comes as 200 when it is answered from the
    // cache further down.
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.text, "Not Found");
    EXPECT_EQ(missing.body, "no such page");
    EXPECT_TRUE(WaitForCache([&] { return Stored("missing.html") == "no such page"; }));
    // A query with "time=" in any case is fetched, never stored.
    EXPECT_EQ(Fetch("b.js?Time=5", false).body, "net:/b.js?Time=5");
    EXPECT_EQ(Fetch("c.js?datetime=5", false).body, "net:/c.js?datetime=5");
    // The response's own headers reach the page.
    TDriven login = Fetch("login.html", false);
    bool cookie = false;
    // Looks through all pairs, since a header name may occur more than once in the map.
    for (const auto& [k, v] : login.headers) cookie = cookie || (k == "Set-Cookie" && v == "sid=abc; Path=/");
    EXPECT_TRUE(cookie);
    // Needed before the two checks that follow: a record still in the queue would make a missing
    // entry look like a refused one.
    ASSERT_TRUE(WaitForCache([&] { return m.PendingCount() == 0; }));
    // Asked for in lower case, the form in which keys are stored. With "Time" the lookup would
    // find nothing even if the entry existed.
    EXPECT_FALSE(Entry("b.js?time=5"));
    EXPECT_FALSE(Entry("c.js?datetime=5"));

    // Later, with the network down: another "&_" value finds the entry; the 404 page comes as 200.
    m.bCanConect = false;
    const int hits = Hits();
    // The "&_t" value differs from the first request, yet both shorten to the key "a.js?v=1&x=2".
    EXPECT_EQ(Fetch("a.js?v=1&_t=99&x=2", false).body, "net:/A.js?v=1&_t=1628&x=2");
    TDriven again = Fetch("missing.html", false);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, "no such page");
    EXPECT_EQ(again.mime, "text/html");
    // It was fetched before but not stored, so with the network down nothing is left to answer
    // with.
    EXPECT_EQ(Fetch("b.js?Time=5", false).status, 500);
    EXPECT_EQ(Hits(), hits);
}

TEST_F(ResourceHandle, OriginGoneTheCacheStillAnswers) {
    // Outside the block, because the address is still needed after the server that listened on it
    // is gone.
    std::string origin;
    {
        httptest::TScriptedHttpServer page([](const httptest::TRequest& r) {
            auto a = httptest::TResponse::Text(200, "OK", "<html>" + r.target + "</html>");
            a.headers = {{"Content-Type", "text/html"}};
            return a;
        });
        origin = page.Url("/");
        // A manager of its own, which fills the store and goes away with the server, so the later
        // one has only the files to work from.
        TResManage other;
        other.LoadIndex(root, "", 1000, {{"app", origin}});
        FastTimings(other);
        other.Start("http://127.0.0.1:1/");
        auto fetch = [&](const std::string& path) {
            auto* r = new TCvResoureData();
            r->sUrl = r->sIndexKey = origin + path;
            r->sBufferDir = "app";
            r->sBufferHost = origin;
            r->sStoreRoot = root + "app/";
            engine::CefRefPtr<TcvCefResourceHandle> h(
                new TcvCefResourceHandle(r, nullptr, nullptr, "", Request(origin + path), false, &other));
            return Drive(h, Request(origin + path), 7);
        };
        EXPECT_EQ(fetch("index.html").body, "<html>/index.html</html>");
        // The entry must be in the index before SaveRes, or the saved file would not contain it.
        ASSERT_TRUE(WaitForCache([&] { return other.PendingCount() == 0 && other.EntryCount("app") == 1; }));
        other.SaveRes();
    }
    // The server is gone: the attempt fails quickly (no time-out), the cached copy answers.
    TResManage later;
    later.LoadIndex(root, "", 1000, {{"app", origin}});
    auto* r = new TCvResoureData();
    r->sUrl = r->sIndexKey = origin + "index.html";
    r->sBufferDir = "app";
    r->sBufferHost = origin;
    r->sStoreRoot = root + "app/";
    engine::CefRefPtr<TcvCefResourceHandle> h(
        new TcvCefResourceHandle(r, nullptr, nullptr, "", Request(origin + "index.html"), false, &later));
    TDriven d = Drive(h, Request(origin + "index.html"), 7);
    EXPECT_EQ(d.status, 200);
    EXPECT_EQ(d.text, "OK");
    EXPECT_EQ(d.mime, "text/html");
    EXPECT_EQ(d.body, "<html>/index.html</html>");
    // The refusal comes well within the limit of 3000 ms, so one dead server does not mark the
    // whole network down.
    EXPECT_TRUE(later.bCanConect.load());
    const std::string log = Log();
    EXPECT_NE(log.find("加载失败：" + origin + "index.html iTimeOut = "), std::string::npos);
    // The brace is the start of the GUID file name, so the log names the content file that was
    // used.
    EXPECT_NE(log.find("从缓存中获取[" + root + "app/{"), std::string::npos);
    EXPECT_EQ(log.find("检测到网络异常："), std::string::npos);
}

// No cache thread here: it would move the test's clock with its pauses.
class ResourceHandleTimeOut : public ResourceHandle {
protected:
    bool StartsCache() const override { return false; }
};

TEST_F(ResourceHandleTimeOut, AFailureSlowerThanTheTimeOutMarksTheNetworkDown) {
    // The network counts as down only when the attempt took longer than the limit: 10000 ms
    // against 10000 stays up, while 1 ms against 0 goes down.
    struct Case {
        std::uint32_t timeOut;
        int tookMs;
        bool down;
    } cases[] = {{10000, 20000, true}, {10000, 5000, false}, {10000, 10000, false}, {0, 1, true}};
    auto clock = std::make_shared<platform::ManualClock>(std::chrono::system_clock::now());
    clock->Advance(100000);
    // From here on elapsed time is whatever the test adds, so a 20 second failure takes no real
    // time. The clock is put back at the end.
    platform::SetClock(clock);
    // The answer breaks off after its headers, once the attempt has taken the case's time.
    int tookMs = 0;
    httptest::TScriptedHttpServer slow([&](const httptest::TRequest&) {
        // Moves the clock while the request is waiting for its answer, so the handler measures
        // exactly this time.
        clock->Advance(tookMs);
        auto a = httptest::TResponse::Text(200, "OK", "");
        // Promises a hundred bytes and sends none, which makes the request fail after its headers
        // have arrived.
        a.contentLength = 100;
        return a;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tookMs) + " ms against " + std::to_string(c.timeOut));
        GetPortico().ControlParams.iRequestTimeOut = c.timeOut;
        tookMs = c.tookMs;
        // A new manager for each case, with no entries and the network up, so neither a cached
        // copy nor an earlier verdict takes part.
        TResManage quiet;
        // Both numbers are in the path, which keeps the log lines of the cases apart.
        const std::string url = slow.Url("/gone" + std::to_string(c.tookMs) + "-" + std::to_string(c.timeOut) + ".js");
        TDriven d = Drive(Handler(url, false, false, false, {}, &quiet), Request(url), 64);
        ASSERT_TRUE(d.continued);
        // Neither network nor cache: the resource fails.
        EXPECT_TRUE(d.cancelled);
        EXPECT_EQ(quiet.bCanConect.load(), !c.down);
        // The number logged is the time the attempt took, not the limit it was measured against.
        EXPECT_NE(Log().find("加载失败：" + url + " iTimeOut = " + std::to_string(c.tookMs)), std::string::npos);
        EXPECT_EQ(Log().find("检测到网络异常：" + url) != std::string::npos, c.down);
    }
    platform::SetClock(nullptr);
}

TEST_F(ResourceHandle, PageScriptsNeverReachThePage) {
    // A script may come from the network, with or without an offline host, from the cache, or from
    // nowhere. In each case the page gets an empty body and the text goes to the callback.
    struct Case {
        const char* path;
        bool offline, cached, networkUp;
        const char* text;  // what the view receives
        int status;
    } cases[] = {
        {"s/main.pas", false, false, true, "net:/s/main.pas", 200},
        {"s/app.pas", true, false, true, "net:/s/app.pas", 200},
        {"s/kept.pas", true, true, false, "cached script", 200},
        {"s/none.pas", true, false, false, "", 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Put into the store by hand as an ordinary record, since a fetched page script would not
        // be kept.
        if (c.cached) Cache(c.path, "cached script", "text/plain");
        m.bCanConect = c.networkUp;
        std::string received;
        bool finished = false;
        int calls = 0;
        // Copies what it needs, because the record is only lent to the callback for the call.
        auto ready = [&](const TCvResoureData& r) {
            received = r.mResource;
            finished = r.bFinished;
            ++calls;
        };
        const std::string url = host + c.path;
        TDriven d = Drive(Handler(url, false, true, c.offline, ready), Request(url), 64);
        m.bCanConect = true;
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.body, "");
        EXPECT_EQ(d.length, 0);
        // Exactly once, and also for the failed request, whose record arrives finished but empty,
        // so whoever waits for the script is not left waiting.
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(finished);
        EXPECT_EQ(received, c.text);
        ASSERT_TRUE(WaitForCache([&] { return m.PendingCount() == 0; }));
        // Skips the case that placed its own entry; for the others nothing may be in the store
        // once the queue is empty.
        if (!c.cached) EXPECT_FALSE(Entry(c.path)) << "a page script is never stored";
    }
}

TEST_F(ResourceHandle, ARecordLeftByThePageIsFreedOnceAndTheRequestStillCompletes) {
    // The engine stops reading after the headers: the handler goes, its request may still be running.
    const std::string url = host + "left.js";
    // Made outside the block, so that it can still be waited on after the handler has been let go.
    engine::CefRefPtr<TWaitCallback> cb(new TWaitCallback);
    {
        auto h = Handler(url, false);
        // Nothing is read and h is released right after this call, while the network request may
        // still be on its way.
        h->ProcessRequest(Request(url), engine::CefRefPtr<engine::ICefCallback>(cb.get()));
    }
    EXPECT_TRUE(cb->Wait(20000)) << "the request completes after its handler is gone";
    ASSERT_TRUE(WaitForCache([&] { return m.PendingCount() == 0; }));
    // The queue is empty at this point, so a missing entry means refused and not merely late.
    EXPECT_FALSE(Entry("left.js")) << "an unfinished answer is not stored";
}
