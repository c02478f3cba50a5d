// Who an application is for the single-instance rule, and the one atomic create-and-test.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "Deskshell/InstanceIdentity.h"

namespace {

TEST(InstanceIdentity, TheRunModeIsFoundInAnyArgumentInAnyLetterCase) {
    struct Case {
        std::vector<std::string> args;
        bool qvz;
    };
    const Case cases[] = {
        {{}, false},
        {{"runmode=qvz"}, true},
        {{"a", "b", "--RunMode=QVZ"}, true},
        {{"xrunmode=qvzx", "b"}, true},
        {{"runmode=qv", "z"}, false},
        {{"runmode = qvz"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(RunModeQvzRequested(c.args), c.qvz) << ::testing::PrintToString(c.args);
}

TEST(InstanceIdentity, TheManifestsAppIdOrTheFolder) {
    struct Case {
        const char* manifest;
        const char* appId;  // nullptr: the folder
    };
    const Case cases[] = {
        {R"({"AppID":"tax.one"})", "tax.one"},
        {R"({"AppID":""})", nullptr},
        {R"({"IndexPage":"x"})", nullptr},
        {"", nullptr},  // did not parse
        {R"({"AppID":42})", "42"},
    };
    const std::string folder = "/opt/apps/one/";
    for (const Case& c : cases) {
        EXPECT_EQ(AppIdOf(c.manifest, folder), c.appId ? c.appId : folder) << c.manifest;
        if (c.appId) EXPECT_EQ(InstanceNameOf(c.manifest, folder), c.appId);
    }
    // Without an id the lock is named by a digest: one name per folder, also for deep folders
    // that share a long beginning.
    const std::string deep(400, 'd');
    const std::string a = InstanceNameOf("{}", "/" + deep + "/a/"), b = InstanceNameOf("{}", "/" + deep + "/b/");
    EXPECT_NE(a, b);
    EXPECT_EQ(a, InstanceNameOf("", "/" + deep + "/a/"));
    EXPECT_LT(a.size(), 100u);
    EXPECT_EQ(a.find('/'), std::string::npos);
}

TEST(InstanceIdentity, TheWaitOfASecondStart) {
    EXPECT_EQ(InstanceWaitMsOf(R"({"InstanceWait":250})"), 250);
    EXPECT_EQ(InstanceWaitMsOf(R"({"InstanceWait":"1500"})"), 1500);
    for (const char* fallback : {"{}", "", R"({"InstanceWait":0})", R"({"InstanceWait":"soon"})", R"({"InstanceWait":-5})"})
        EXPECT_EQ(InstanceWaitMsOf(fallback), 10000) << fallback;
}

TEST(InstanceIdentity, OfManyStartsAtOnceExactlyOneIsTheFirst) {
    const std::string name = "deskshell-lock-race-" + std::to_string(::getpid());
    constexpr int kStarts = 12;
    int go[2], done[2], release[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    ASSERT_EQ(::pipe(release), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kStarts; ++i) {
        pid_t pid = ::fork();
        if (pid == 0) {
            char c;
            ::close(go[1]);
            ::close(release[1]);
            ::close(done[0]);
            if (::read(go[0], &c, 1) != 0) ::_exit(3);  // every child starts when the pipe closes
            bool first = false;
            auto lock = TryTakeInstanceLock(name, first);
            char answer = first ? '1' : '0';
            (void)!::write(done[1], &answer, 1);
            ::close(done[1]);
            // Every start keeps what it took until all have answered.
            (void)!::read(release[0], &c, 1);
            ::_exit(first && lock ? 0 : first ? 2 : 1);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    ::close(done[1]);
    int firsts = 0, answers = 0;
    for (char c; answers < kStarts && ::read(done[0], &c, 1) == 1; ++answers) firsts += c == '1';
    ::close(done[0]);
    ::close(release[0]);
    ::close(release[1]);
    int holding = 0;
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        holding += WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    EXPECT_EQ(answers, kStarts);
    EXPECT_EQ(firsts, 1);
    EXPECT_EQ(holding, 1);
    // Once the first is gone, the next start is the first again.
    bool first = false;
    auto lock = TryTakeInstanceLock(name, first);
    EXPECT_TRUE(first);
}

}  // namespace
