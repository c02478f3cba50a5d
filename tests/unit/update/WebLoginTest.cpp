#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <vector>

#include "Hostcore/update/WebLogin.h"
#include "Hostcore/update/WebLoginAbi.h"
#include "platform/DebugOutput.h"
#include "unit/platform_services/TempDir.h"
#include "unit/update/UpdateFixtures.h"

using namespace updatetest;

namespace {

class WebLoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        log = dir / "calls.log";
        setenv("WEBLOGIN_FIXTURE_LOG", log.c_str(), 1);
        platform::SetDebugOutputSinkForTests([this](const std::string& line) { output.push_back(line); });
    }
    void TearDown() override {
        // Unloading comes first, while the output sink and the log variable are still in place for
        // whatever it reports.
        UnloadCvWebLogin();
        platform::SetDebugOutputSinkForTests({});
        unsetenv("WEBLOGIN_FIXTURE_LOG");
    }
    static bool Loaded(const std::string& path) {
        // RTLD_NOLOAD gives a handle only if the library is already in the process. It also adds a
        // reference, which the dlclose gives back; otherwise the check would keep the library
        // loaded.
        void* h = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h != nullptr;
    }

    TempDir dir;
    std::string log;
    std::vector<std::string> output;
};

TEST_F(WebLoginTest, LoaderFileMatrix) {
    const std::string missing = dir / "libCvWebLogin.so";
    const std::string garbage = dir / "garbage.so";
    WriteFile(garbage, "not a library");
    const std::string silent = FixtureFile("weblogin_silent/libCvWebLogin.so");

    EXPECT_FALSE(LoadCvWebLogin(missing));
    EXPECT_FALSE(LoadCvWebLogin(garbage));
    EXPECT_FALSE(LoadCvWebLogin(silent));
    ASSERT_EQ(output.size(), 3u);
    EXPECT_EQ(output[0], "[" + missing + "]加载失败：[" + missing + "]不存在！");
    EXPECT_EQ(output[1].rfind("[" + garbage + "]加载失败：", 0), 0u) << output[1];
    // The search starts after the bracketed path, at its length plus 2, so a hit must come from
    // the reason that follows.
    EXPECT_NE(output[1].find(garbage, garbage.size() + 2), std::string::npos) << "the loader's own reason";
    EXPECT_EQ(output[2], "[" + silent + "]加载失败：未找到全局注册信息！");
    EXPECT_FALSE(Loaded(silent)) << "a library that does not register is freed";
    EXPECT_FALSE(IsWebLoginLoaded());
    EXPECT_EQ(GetWebLoginIntf(), nullptr);
    EXPECT_TRUE(ReadLines(log).empty());
}

TEST_F(WebLoginTest, LoadsAttachesAndPassesTheOfflinePage) {
    const std::string good = FixtureFile("weblogin/libCvWebLogin.so");
    SetWebLoginOfflinePage("file:///nowhere");  // not loaded: nothing is called
    ASSERT_TRUE(LoadCvWebLogin(good));
    EXPECT_TRUE(IsWebLoginLoaded());
    EXPECT_TRUE(LoadCvWebLogin(good));  // once loaded, not attached again
    EXPECT_TRUE(output.empty());

    SetWebLoginOfflinePage("file:///opt/app/offLine/weblogin_offline.html");
    UnloadCvWebLogin();
    EXPECT_FALSE(IsWebLoginLoaded());
    EXPECT_FALSE(Loaded(good));

    // The library replaced the root on attaching; that root is used from then on.
    std::vector<std::string> expected = {
        "attach registered module",
        "object working",
        "offline file:///opt/app/offLine/weblogin_offline.html terminated",
        "detach working module",
    };
    EXPECT_EQ(ReadLines(log), expected);
}

TEST_F(WebLoginTest, ClassRegisteredBeforeHandIsAttachedWithoutLoading) {
    const std::string good = FixtureFile("weblogin/libCvWebLogin.so");
    // Opening the library is enough to register its class, as the check below shows.
    void* other = dlopen(good.c_str(), RTLD_NOW | RTLD_LOCAL);  // another part of the process
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(IsGlobalClassRegistered(kWebLoginClassName));
    // The path does not exist, yet the call succeeds without output: the registered class is used
    // and no file is needed.
    EXPECT_TRUE(LoadCvWebLogin(dir / "absent/libCvWebLogin.so"));
    EXPECT_TRUE(IsWebLoginLoaded());
    EXPECT_TRUE(output.empty());
    // The framework did not load it, so it does not free it.
    UnloadCvWebLogin();
    EXPECT_TRUE(Loaded(good));
    // This drops the last reference, and the registration goes away with the library.
    dlclose(other);
    EXPECT_FALSE(IsGlobalClassRegistered(kWebLoginClassName));
    EXPECT_FALSE(IsWebLoginLoaded());
    EXPECT_EQ(ReadLines(log), std::vector<std::string>{"attach registered module"});
}

}  // namespace
