// The launcher as users start it: a copy of Mivo beside a stand-in host program that records its
// arguments and working folder, with and without the portable product's API library.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Mivo/Launcher.h"
#include "platform/Modules.h"
#include "unit/platform_services/TempDir.h"
#include "unit/update/UpdateFixtures.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using updatetest::ReadLines;

// One install per object, in a temporary folder of its own. The blank in "Program Files" makes
// each run also prove that the launcher copes with blanks in its path.
class TMivoPlace {
public:
    TMivoPlace() {
        fs::create_directories(app);
        fs::create_directories(dir / "C");
        fs::copy_file(platform::ProgramFolder() + "Mivo", app + "Mivo");
        fs::copy_file(platform::ProgramFolder() + "fixtures/deskshell/Deskshell", app + "Deskshell");
    }
    // Adds the library whose answer the test wants: build is "yes" or "no" and picks the fixture.
    // Without this call the install has no such library.
    void ProductApi(const std::string& build) const {
        fs::create_directories(app + "Wexhome");
        fs::copy_file(platform::ProgramFolder() + "fixtures/wexapi_" + build + "/libWexAppSafeguard.so",
                      app + "Wexhome/libWexAppSafeguard.so");
    }
    // Runs the copy from another folder with a machine of its own (no drives but the system
    // drive); its exit code.
    int Run(const std::vector<std::string>& args) const {
        // This is the complete environment of the launcher; nothing is inherited from the test.
        std::vector<std::string> env{"CORVANE_SYSTEM_ROOT=" + (dir / "C"), "CORVANE_DRIVES=", "PATH=/usr/bin:/bin"};
        std::vector<std::string> argv{app + "Mivo"};
        argv.insert(argv.end(), args.begin(), args.end());
        // These arrays only point into argv and env, so both must stay unchanged until the spawn.
        // Each ends with a null pointer.
        std::vector<char*> a, e;
        for (auto& s : argv) a.push_back(s.data());
        for (auto& s : env) e.push_back(s.data());
        a.push_back(nullptr);
        e.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Changes the folder in the child only. It is not the install folder, so the launcher
        // cannot find the host program through its working folder.
        posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
        pid_t pid = 0;
        int rc = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns its error number. -1 cannot be mistaken for an exit code, which lies
        // between 0 and 255.
        if (rc != 0) return -1;
        int status = 0;
        // A signal may interrupt the wait; only then is it repeated.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A launcher ended by a signal gives -1 as well.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // What the host program recorded; empty when it did not start within a few seconds.
    std::vector<std::string> Started(int waitMs = 5000) const {
        // The launcher may be gone before the host program has written its record, so the file is
        // polled every 20 ms.
        const std::string record = app + "started.txt";
        for (int t = 0; t < waitMs && !fs::exists(record); t += 20) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ReadLines(record);
    }

    // Declared before app, which is built from it.
    TempDir dir;
    std::string app = dir / "Program Files/App/";
};

// One launch: the arguments, the library in the install and whether the host program is expected
// to run.
struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* library;  // "" none, "yes" or "no"
    bool starts;
};

TEST(Mivo, StartsTheHostProgramWithItsArgumentsUnchanged) {
    // The library's "no" counts only when the run mode is asked for: with "runmode=qv" the host
    // starts in spite of it. Without a library the run mode starts the host too. Blanks, an empty
    // argument and a quote must arrive as they were given.
    const Case cases[] = {
        {"NoArguments", {}, "", true},
        {"TwoArguments", {"a", "b"}, "", true},
        {"ArgumentWithBlanks", {"two words", "", "x\"y"}, "", true},
        {"RunModeLibrarySaysYes", {"--x", ";RUNMODE=QVZ;"}, "yes", true},
        {"RunModeLibrarySaysNo", {"x=1,RunMode=Qvz"}, "no", false},
        {"RunModeWithoutLibrary", {"runmode=qvz"}, "", true},
        {"NotTheRunMode", {"runmode=qv"}, "no", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMivoPlace m;
        if (*c.library) m.ProductApi(c.library);
        // The launcher's exit code is 0 even when it starts nothing, so only the record shows what
        // happened.
        EXPECT_EQ(m.Run(c.args), 0);
        if (!c.starts) {
            // Absence can be shown only by waiting the full time, hence the shorter limit.
            EXPECT_TRUE(m.Started(500).empty());
            continue;
        }
        // The record holds the working folder first, which must be the install folder and not the
        // one the launcher was run from, then "shown", then the arguments.
        std::vector<std::string> expected{m.app, "shown"};
        expected.insert(expected.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(m.Started(), expected);
    }
}

TEST(Mivo, EndsAtOnceWhenTheHostProgramIsMissing) {
    TMivoPlace m;
    // With nothing to start, the launcher must still return with code 0 rather than hang or crash.
    fs::remove(m.app + "Deskshell");
    EXPECT_EQ(m.Run({"a"}), 0);
}

TEST(Launcher, RunModeIsAnyArgumentHoldingIt) {
    // Case is ignored and text around the match is allowed, but the match must lie within one
    // argument: "runmode" followed by "=qvz" does not count.
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{}, false},
        {{"runmode=qvz"}, true},
        {{";RUNMODE=QVZ;"}, true},
        {{"a", "x=1,RunMode=Qvz"}, true},
        {{"runmode=qv"}, false},
        {{"runmode", "=qvz"}, false},
    };
    for (auto& [args, on] : cases) EXPECT_EQ(RunModeRequested(args), on) << (args.empty() ? "" : args.back());
}

TEST(Launcher, ProgramFolderIsThePathUpToItsLastSlash) {
    EXPECT_EQ(ExtractProgramFolder("/opt/Program Files/App/Mivo"), "/opt/Program Files/App/");
    EXPECT_EQ(ExtractProgramFolder("/Mivo"), "/");
    // Without a slash there is no folder part, and the result is empty rather than "./".
    EXPECT_EQ(ExtractProgramFolder("Mivo"), "");
}

}  // namespace
