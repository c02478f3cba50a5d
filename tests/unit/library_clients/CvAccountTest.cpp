/*
 * Covers the life of the account library: finding and loading it, logging in through its
 * interfaces, and unloading it. The fixture sets the environment before a test loads the library,
 * so that its users and its call log lie in a temporary folder, and collects the loader's debug
 * lines in a vector. Tests judge the loader by those lines and by the attach and detach entries in
 * the log. Interfaces obtained from the library have to be released before UnloadCvAccount.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Deskshell/CvAccountIntf.h"
#include "Deskshell/OleText.h"
#include "platform/DebugOutput.h"
#include "platform/Registry.h"
#include "unit/library_clients/ClientFixtures.h"

using namespace clienttest;

namespace {

class CvAccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("CVACCOUNT_FIXTURE_LOG", calls.c_str(), 1);
        setenv("CVACCOUNT_FIXTURE_USERS", users.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        WriteFile(users, R"({"users":[{"loginName":"alice","password":"pw1","accountId":"A-1","userName":"Alice"}]})");
        // The sink captures the fixture, so TearDown has to replace it before the fixture is
        // destroyed.
        platform::SetDebugOutputSinkForTests([this](const std::string& line) { output.push_back(line); });
    }
    void TearDown() override {
        // First, while the sink and the environment variables that the library was loaded with are
        // still in place.
        UnloadCvAccount();
        platform::SetDebugOutputSinkForTests({});
        unsetenv("CVACCOUNT_FIXTURE_LOG");
        unsetenv("CVACCOUNT_FIXTURE_USERS");
        unsetenv("XDG_CONFIG_HOME");
    }

    // Must stay ahead of the paths below, whose initializers use it.
    TempDir dir;
    std::string calls = dir / "calls.log";
    std::string users = dir / "users.json";
    std::vector<std::string> output;
};

TEST_F(CvAccountTest, LoaderFileMatrix) {
    const std::string missing = dir / "libCvAccount.so";
    const std::string garbage = dir / "garbage.so";
    WriteFile(garbage, "not a library");
    const std::string silent = FixtureFile("account_silent/libCvAccount.so");

    EXPECT_FALSE(LoadCvAccount(missing, ""));
    EXPECT_FALSE(LoadCvAccount(garbage, ""));
    EXPECT_FALSE(LoadCvAccount(silent, ""));
    // A key that does not exist ends the search quietly.
    EXPECT_FALSE(LoadCvAccount(missing, "NoSuchProduct"));
    // Missing, garbage and silent each left one line; the attempt with an unknown product left
    // none. The assertion guards the indexes that follow.
    ASSERT_EQ(output.size(), 3u);
    EXPECT_EQ(output[0], "[" + missing + "]加载失败：[" + missing + "]不存在！");
    // Only the start is compared, since the rest is the reason given by the system's loader and
    // its wording can differ.
    EXPECT_EQ(output[1].rfind("[" + garbage + "]加载失败：", 0), 0u) << output[1];
    EXPECT_GT(output[1].size(), ("[" + garbage + "]加载失败：").size()) << "the loader's own reason";
    EXPECT_EQ(output[2], "[" + silent + "]加载失败：未找到全局注册信息！");
    EXPECT_FALSE(Loaded(silent)) << "a library that does not announce itself is freed";
    EXPECT_FALSE(AccountLoaded());
    EXPECT_EQ(AccountIntf(), nullptr);
    // The log has no entries, so none of the failed attempts got as far as attaching.
    EXPECT_TRUE(ReadLines(calls).empty());
}

TEST_F(CvAccountTest, AttachesOnceServesTheManagerAndDetachesOnce) {
    const std::string good = FixtureFile("account/libCvAccount.so");
    ASSERT_TRUE(LoadCvAccount(good, ""));
    EXPECT_TRUE(AccountLoaded());
    EXPECT_TRUE(LoadCvAccount(good, "")) << "loaded already: true at once";
    EXPECT_TRUE(output.empty());

    ICvAccountManager* manager = AccountManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(AccountIntf(), AccountIntf()) << "the library's one reference";

    ICvALoginManager* login = nullptr;
    manager->LoginManager(&login);
    ASSERT_NE(login, nullptr);
    // Takes over the reference that LoginManager handed out without adding another one.
    auto loginRef = TIntfPtr<ICvALoginManager>::Adopt(login);
    EXPECT_FALSE(login->LoggedIn());

    ICvAError* error = nullptr;
    ICvAUser* user = nullptr;
    manager->Login(TOleText("alice").get(), TOleText("wrong").get(), &error, &user);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(user, nullptr);
    TOleText message;
    error->Message(message.Out());
    EXPECT_EQ(message.Utf8(), "用户名或密码错误");
    error->Release();

    // Both variables are written again: error still holds the released pointer from the failed
    // login and has to come back null.
    manager->Login(TOleText("alice").get(), TOleText("pw1").get(), &error, &user);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(error, nullptr);
    TOleText accountId, token;
    user->AccountId(accountId.Out());
    user->Token(token.Out());
    EXPECT_EQ(accountId.Utf8(), "A-1");
    EXPECT_FALSE(token.Utf8().empty());
    login->SetCurrentUser(user);
    // Gives up the test's own reference. The login manager still reports a logged-in user
    // afterwards.
    user->Release();
    EXPECT_TRUE(login->LoggedIn());
    // Released before the unload, because a later Release would call into code that is no longer
    // mapped.
    loginRef.reset();

    UnloadCvAccount();
    EXPECT_FALSE(AccountLoaded());
    EXPECT_FALSE(Loaded(good));
    UnloadCvAccount();  // nothing left to detach
    // Two loads and two unloads leave just one attach and one detach.
    EXPECT_EQ(ReadLines(calls), (std::vector<std::string>{"attach table module", "detach table module"}));
}

TEST_F(CvAccountTest, TheRegistryKeyNamesTheFolderWhenTheFileIsAbsent) {
    const std::string folder = platform::ExtractFilePath(FixtureFile("account/libCvAccount.so"));
    // AppPath holds a folder, not a file. The path given to the loader does not exist, so it has
    // to find the library through this value.
    platform::Registry(platform::RegHive::CurrentUser).WriteString("SOFTWARE\\Corvane\\DeskTax", "AppPath", folder);
    EXPECT_TRUE(LoadCvAccount(dir / "absent.so", "DeskTax"));
    EXPECT_TRUE(AccountLoaded());
    EXPECT_TRUE(output.empty());
}

}  // namespace
