// The start-up version check against a real server: a new version clears the folders, the same or
// an unusable answer keeps them, no answer in time keeps them and marks the network down until the
// cache thread's probe gets through.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "CacheTestKit.h"
#include "Hostcore/offline/IndexFile.h"
#include "ScriptedHttpServer.h"
#include "platform/AtomicFile.h"
#include "unit/platform_services/TempDir.h"

using namespace cachetest;
namespace fs = std::filesystem;

namespace {
const char* kGuid = "{44444444-4444-4444-4444-444444444444}";

// One stored entry in "web", its content file, a stray file and the remembered version.
void Seed(const std::string& root, const std::string& version) {
    // The folder has to exist before the three files are written into it. Callers pass root with a
    // trailing slash, so plain concatenation gives the paths.
    fs::create_directories(root + "web");
    TCvResoureData e;
    e.sIndexKey = "a.js";
    // The same name is used for the content file below, which ties the index entry to its body.
    // The index never mentions notes.txt, so that file shows whether clearing goes beyond what the
    // cache stored.
    e.sStoreFileName = kGuid;
    platform::WriteFileAtomic(root + "web/MainIndex.idx", WriteIndexBytes({&e}));
    platform::WriteFileAtomic(root + "web/" + kGuid, "body");
    platform::WriteFileAtomic(root + "web/notes.txt", "mine");
    platform::WriteFileAtomic(root + "version.txt", version);
}

int Entries(TResManage& m) { return m.EntryCount("web"); }
}  // namespace

TEST(VersionCheck, AnswersDecideBetweenClearingAndKeeping) {
    // Seed stores version=2.0, so only the first row brings a different version. The HTML row is
    // also sent with status 200, so its text alone makes it unusable, and the old version text
    // must survive.
    struct {
        const char* reply;
        bool cleared;
        const char* versionAfter;
    } cases[] = {
        {"version=2.1", true, "version=2.1"},
        {"version=2.0", false, "version=2.0"},
        {"<html>Service Unavailable</html>", false, "version=2.0"},
    };
    // Each row gets its own folder, server and manager, so a cache cleared by one row cannot
    // affect the next.
    for (const auto& c : cases) {
        TempDir dir;
        const std::string root = dir.path() + "/";
        Seed(root, "version=2.0");
        httptest::TScriptedHttpServer server(
            [&](const httptest::TRequest&) { return httptest::TResponse::Text(200, "OK", c.reply); });
        TResManage m;
        m.LoadIndex(root, server.Url("/ver"), 5000, {{"web", "http://h/"}});
        SCOPED_TRACE(c.reply);
        // Checked right after LoadIndex, without Start: the version request is finished by then
        // and is sent once, even when the answer is unusable.
        EXPECT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(Entries(m), c.cleared ? 0 : 1);
        EXPECT_EQ(fs::exists(root + "web/" + kGuid), !c.cleared);
        EXPECT_EQ(fs::exists(root + "web/MainIndex.idx"), !c.cleared);
        EXPECT_TRUE(fs::exists(root + "web/notes.txt"));
        EXPECT_EQ(platform::ReadWholeFile(root + "version.txt").value_or(""), c.versionAfter);
        EXPECT_TRUE(m.bCanConect.load());
    }
}

TEST(VersionCheck, NoVersionUrlSendsNothingAndLoads) {
    TempDir dir;
    const std::string root = dir.path() + "/";
    Seed(root, "version=1");
    TResManage m;
    m.LoadIndex(root, "", 5000, {{"web", "http://h/"}});
    // The seeded entry being counted shows that the index is still loaded when no version check
    // takes place.
    EXPECT_EQ(Entries(m), 1);
}

TEST(VersionCheck, TimeOutKeepsTheCacheAndTheProbeBringsTheNetworkBack) {
    TempDir dir;
    const std::string root = dir.path() + "/";
    Seed(root, "version=2.0");
    std::atomic<bool> stall{true};
    httptest::TScriptedHttpServer server([&](const httptest::TRequest& req) {
        auto r = httptest::TResponse::Text(200, "OK", "version=9");
        // The 3000 ms stall far exceeds the limit of 200 passed to LoadIndex. The late answer
        // would be version=9, which differs from the stored 2.0, so a cache that survives shows
        // the answer was not used. Other targets, such as /start, are answered without delay.
        if (req.target == "/ver" && stall) r.stallBeforeHeadersMs = 3000;
        return r;
    });
    TResManage m;
    FastTimings(m);
    int pumped = 0;
    m.LoadIndex(root, server.Url("/ver"), 200, {{"web", "http://h/"}}, [&] { ++pumped; });
    EXPECT_GT(pumped, 0) << "the main thread's messages keep flowing while it waits";
    EXPECT_EQ(Entries(m), 1);
    EXPECT_EQ(platform::ReadWholeFile(root + "version.txt").value_or(""), "version=2.0");
    EXPECT_FALSE(m.bCanConect.load());

    m.Start(server.Url("/start"));
    // The flag changes in the background after Start, so the test has to wait for it instead of
    // reading it once.
    ASSERT_TRUE(WaitForCache([&] { return m.bCanConect.load(); }));
    bool probed = false;
    // The log also holds the earlier /ver request, so the whole list is searched for the HEAD
    // request to /start.
    for (const auto& r : server.Requests()) probed = probed || (r.method == "HEAD" && r.target == "/start");
    EXPECT_TRUE(probed);
}
