// The cache manager: what it stores, when it writes the index files, how it loads them and when
// its thread gives up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CacheTestKit.h"
#include "Hostcore/offline/IndexFile.h"
#include "platform/AtomicFile.h"
#include "unit/platform_services/TempDir.h"

using namespace cachetest;
namespace fs = std::filesystem;

namespace {
// Gives each test a temporary store with two folders and a manager that is not yet started. Tests
// queue records first and then call StoreAll, so the thread meets them in a known order.
class Manager : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path() + "/";
        m.LoadIndex(root, "", 1000, {{"web", "http://h/"}, {"app", "http://a/"}});
        FastTimings(m);
    }
    // Returns once the queue is empty. That says nothing about the index files, which are written
    // later.
    void StoreAll() {
        m.Start("");
        ASSERT_TRUE(WaitForCache([&] { return Stored(); }));
    }
    // Every handed-over record has been taken and written.
    bool Stored() { return m.PendingCount() == 0; }
    std::string Body(const TCvResoureData& e) { return platform::ReadWholeFile(e.sStoreRoot + e.sStoreFileName).value_or("<none>"); }

    TempDir dir;
    std::string root;
    // Declared after the folder and therefore destroyed before it, so the manager is gone when the
    // folder goes.
    TResManage m;
};

// Folder and index key are all that a lookup needs; the other fields keep their defaults.
TCvResoureData Key(const std::string& dir, const std::string& key) {
    TCvResoureData k;
    k.sBufferDir = dir;
    k.sIndexKey = key;
    return k;
}
}  // namespace

TEST_F(Manager, StoreRulesForNewAndKnownKeys) {
    m.AppendRes(Record(root, "web", "a.js", "first", "text/javascript"));
    // The same key again: the later answer has to replace both content and mime type.
    m.AppendRes(Record(root, "web", "a.js", "second", "application/javascript"));
    m.AppendRes(Record(root, "web", "empty.js", ""));
    PCvResoureData part = Record(root, "web", "part.js", "xx");
    // A partial answer, status 206, must not be stored as if it were the whole resource.
    part->iHttpStatus = 206;
    m.AppendRes(part);
    PCvResoureData range = Record(root, "web", "range.js", "xx");
    range->bRangeRequest = true;
    m.AppendRes(range);
    m.AppendRes(Record(root, "web", "good.css", "good", "text/css"));
    // A server error must not replace a good copy. The next record shows the other side: without
    // such a copy the error page is kept.
    m.AppendRes(Record(root, "web", "good.css", "oops", "text/html", 502));
    m.AppendRes(Record(root, "web", "err.html", "down", "text/html", 503));
    PCvResoureData unwanted = Record(root, "web", "nosave.js", "x");
    unwanted->bNeedSave = false;
    m.AppendRes(unwanted);
    StoreAll();

    TCvResoureData e;
    ASSERT_TRUE(m.FindRes(Key("web", "a.js"), e));
    EXPECT_EQ(Body(e), "second");
    EXPECT_EQ(e.MimeType, "application/javascript");
    // The size follows the new content: "second" has six bytes.
    EXPECT_EQ(e.iTotal, 6);
    const std::string firstName = e.sStoreFileName;
    // Content files are named by a GUID in braces and not by the key; loading accepts no other
    // form.
    EXPECT_TRUE(IsBracedGuidName(firstName));

    ASSERT_TRUE(m.FindRes(Key("web", "good.css"), e));
    EXPECT_EQ(Body(e), "good");
    EXPECT_EQ(e.MimeType, "text/css");
    EXPECT_TRUE(m.FindRes(Key("web", "err.html"), e)) << "a server error without a good copy is kept";
    for (const char* key : {"empty.js", "part.js", "range.js", "nosave.js"})
        EXPECT_FALSE(m.FindRes(Key("web", key), e)) << key;
    EXPECT_FALSE(m.FindRes(Key("app", "a.js"), e)) << "folders are apart";
}

TEST_F(Manager, SavesAfterTheQuietTimeOnlyTheFoldersThatChanged) {
    // Longer than the 50 ms of FastTimings, to leave room for the check that nothing has been
    // written yet.
    m.Timings.saveQuiet = 800;
    m.AppendRes(Record(root, "web", "a.js", "1"));
    m.AppendRes(Record(root, "app", "b.js", "2"));
    StoreAll();
    const std::string webIndex = root + "web/MainIndex.idx", appIndex = root + "app/MainIndex.idx";
    EXPECT_FALSE(fs::exists(webIndex)) << "not before the quiet time";
    ASSERT_TRUE(WaitForCache([&] { return fs::exists(webIndex) && fs::exists(appIndex); }));

    // Mark the app index so that a rewrite would show.
    platform::WriteFileAtomic(appIndex, "untouched");
    // Only the web folder changes now, so the mark in the app index has to survive the next save.
    m.AppendRes(Record(root, "web", "c.js", "3"));
    ASSERT_TRUE(WaitForCache([&] {
        // A fresh manager reads the index from disk. Asking m instead would show two entries
        // before the file was written.
        TResManage probe;
        probe.LoadIndex(root, "", 0, {{"web", ""}});
        return probe.EntryCount("web") == 2;
    }));
    EXPECT_EQ(platform::ReadWholeFile(appIndex).value_or(""), "untouched");
}

TEST_F(Manager, AskedSaveComesAtTheNextIdleTurnAndReloads) {
    // A minute is far beyond the five seconds the test waits, so only the asked save can produce
    // the file in time.
    m.Timings.saveQuiet = 60000;
    m.AppendRes(Record(root, "web", "a.js", "body", "text/javascript"));
    m.AppendRes(Record(root, "web", "b.js", "body2"));
    StoreAll();
    m.asynSave();
    ASSERT_TRUE(WaitForCache([&] { return fs::exists(root + "web/MainIndex.idx"); }));

    // Loads from disk while the first manager still exists, so what it finds must come from the
    // saved index.
    TResManage again;
    again.LoadIndex(root, "", 0, {{"web", "http://h/"}, {"app", "http://a/"}});
    TCvResoureData e;
    ASSERT_TRUE(again.FindRes(Key("web", "a.js"), e));
    EXPECT_EQ(e.MimeType, "text/javascript");
    EXPECT_EQ(e.sStoreRoot, root + "web/");
    EXPECT_EQ(Body(e), "body");
    EXPECT_EQ(again.EntryCount("web"), 2);
}

TEST(ManagerLoad, DuplicatesForeignNamesAndACorruptFolder) {
    TempDir dir;
    const std::string root = dir.path() + "/";
    auto entry = [&](const std::string& key, const std::string& file, const std::string& mime) {
        TCvResoureData e;
        e.sIndexKey = key;
        e.sStoreFileName = file;
        e.MimeType = mime;
        return e;
    };
    TCvResoureData first = entry("k", "{11111111-1111-1111-1111-111111111111}", "first");
    // The same key twice in one index: the entry read first wins.
    TCvResoureData second = entry("k", "{22222222-2222-2222-2222-222222222222}", "second");
    // The file name is not a GUID in braces, so this entry must be dropped while the good one
    // after it still loads.
    TCvResoureData escape = entry("evil", "../../etc/passwd", "x");
    TCvResoureData good = entry("g", "{33333333-3333-3333-3333-333333333333}", "g");
    fs::create_directories(root + "a");
    fs::create_directories(root + "b");
    fs::create_directories(root + "c");
    platform::WriteFileAtomic(root + "a/MainIndex.idx", WriteIndexBytes({&first, &second, &escape, &good}));
    std::string broken = WriteIndexBytes({&good, &first});
    // The last three bytes are the closing zero of the mime type "first" and the two bytes of an
    // empty string. The cut therefore damages only the second entry, "k", and leaves "g" whole.
    platform::WriteFileAtomic(root + "b/MainIndex.idx", broken.substr(0, broken.size() - 3));
    platform::WriteFileAtomic(root + "c/MainIndex.idx", WriteIndexBytes({&good}));

    TResManage m;
    // The order matters: the folders are read as listed, and the fault in b ends the loading, so
    // the intact index of c is not taken up.
    m.LoadIndex(root, "", 0, {{"a", ""}, {"b", ""}, {"c", ""}});
    TCvResoureData e;
    ASSERT_TRUE(m.FindRes(Key("a", "k"), e));
    EXPECT_EQ(e.MimeType, "first");
    EXPECT_FALSE(m.FindRes(Key("a", "evil"), e));
    EXPECT_TRUE(m.FindRes(Key("a", "g"), e));
    EXPECT_TRUE(m.FindRes(Key("b", "g"), e)) << "entries before the fault stay";
    EXPECT_FALSE(m.FindRes(Key("b", "k"), e));
    EXPECT_EQ(m.EntryCount("c"), 0) << "folders after a corrupt one start empty";
}

TEST(ManagerThread, ElevenFailuresInARowEndTheThreadTenDoNot) {
    TempDir dir;
    const std::string root = dir.path() + "/";
    // A file where the folder should be: every content write fails.
    platform::WriteFileAtomic(root + "blocked", "");
    // Ten failures are the most that the thread bears in a row; the eleventh ends it.
    for (int failing : {10, 11}) {
        TResManage m;
        m.LoadIndex(root, "", 0, {{"web", ""}});
        FastTimings(m);
        bool gaveUp = false;
        m.OnGiveUp = [&](TResManage*) { gaveUp = true; };
        for (int i = 0; i < failing; ++i) m.AppendRes(Record(root, "blocked", "k" + std::to_string(i), "x"));
        // With ten failures before it, this success sets the count back to zero. Otherwise the ten
        // that follow would bring it to twenty and end the thread.
        m.AppendRes(Record(root, "web", "ok", "x"));  // a good turn after the failures
        for (int i = 0; i < 10; ++i) m.AppendRes(Record(root, "blocked", "again" + std::to_string(i), "x"));
        m.AppendRes(Record(root, "web", "ok2", "x"));
        m.Start("");
        if (failing == 11) {
            ASSERT_TRUE(WaitForCache([&] { return !m.Running(); }));
            EXPECT_TRUE(gaveUp);
            // The thread ended before it reached the good record, so nothing was stored.
            EXPECT_EQ(m.EntryCount("web"), 0);
        } else {
            ASSERT_TRUE(WaitForCache([&] { return m.EntryCount("web") == 2; }));
            EXPECT_TRUE(m.Running());
            EXPECT_FALSE(gaveUp);
        }
    }
}

TEST(ManagerThread, GivingUpLeavesANewManagerForTheNextCaller) {
    TResManage* first = GetResManage();
    EXPECT_EQ(GetResManage(), first);
    // Calls the handler directly, without the eleven failures that would normally lead to it.
    // After this, first is used only as an address to compare.
    first->OnGiveUp(first);
    TResManage* second = GetResManage();
    EXPECT_NE(second, first);
    // The new manager starts afresh: it takes the network to be up and has no thread until someone
    // starts it.
    EXPECT_TRUE(second->bCanConect.load());
    EXPECT_FALSE(second->Running());
}

TEST(ManagerStore, FallsBackToTheUserCacheWhenTheFolderIsNotWritable) {
    TempDir dir, home;
    // A file where a folder of the path should be: no one can make it, not even root.
    platform::WriteFileAtomic(dir / "file", "");
    ::setenv("XDG_CACHE_HOME", home.path().c_str(), 1);
    TResManage m;
    // The wanted folder lies below a plain file and cannot be made, so the manager has to move to
    // the cache folder named by the variable set above.
    m.LoadIndex(dir / "file/DataBuffer/", "", 0, {{"web", ""}});
    EXPECT_EQ(m.StoreRoot(), home.path() + "/Hostcore/DataBuffer/");
    ::unsetenv("XDG_CACHE_HOME");
}
