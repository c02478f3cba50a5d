/*
 * Starts real programs, mostly small shell scripts written into a temporary folder, and judges
 * them by the file each script leaves behind. A started program runs on its own, so the tests poll
 * for that file through WaitForFile. Tests of the document opener point PATH at the temporary
 * folder, which makes a script named xdg-open the only opener to be found, and put the old PATH
 * back at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/Process.h"
#include "platform/ProgramStart.h"
#include "unit/platform_services/TempDir.h"

using namespace platform;

namespace {

// Polls up to 500 times with 10 ms between looks, about five seconds, before giving up.
std::string WaitForFile(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        auto text = ReadWholeFile(path);
        // The closing newline marks a finished text. The scripts also write to a ".part" name and
        // rename it, so a half-written file does not show up under the awaited name.
        if (text && !text->empty() && text->back() == '\n') return *text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Has no newline at its end, so it cannot equal a text the scripts write.
    return "<timeout>";
}

void WriteScript(const std::string& path, const std::string& body) {
    // The temporary stream is closed at the end of this statement. The script is therefore
    // complete on disk, and no longer open for writing, before it is made executable and started.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
}

}  // namespace

TEST(ProgramStart, ArgumentsReachTheProgramUntouchedInItsWorkingFolder) {
    TempDir dir;
    // The first argument is the output file; shift drops it, so the loop prints the remaining
    // ones, each in brackets to make spaces and empty texts visible.
    WriteScript(dir / "show.sh",
                "out=\"$1\"; shift\n"
                "{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; echo \"hidden=$CORVANE_START_HIDDEN\"; } > \"$out.part\"\n"
                "mv \"$out.part\" \"$out\"\n");
    ::mkdir((dir / "work").c_str(), 0755);
    // Texts a shell would take apart or run are plain arguments here.
    std::uint32_t pid = StartProgram({dir / "show.sh", {dir / "out.txt", "a b", "$(touch pwned)", "x;y", ""}, dir / "work", false});
    EXPECT_GT(pid, 0u);
    EXPECT_EQ(WaitForFile(dir / "out.txt"), dir / "work\n[a b]\n[$(touch pwned)]\n[x;y]\n[]\nhidden=1\n");
    // Had a shell expanded the argument, touch would have run in the working folder and left this
    // file there.
    EXPECT_FALSE(ReadWholeFile(dir / "work/pwned"));

    StartProgram({dir / "show.sh", {dir / "out2.txt"}, "", true});
    std::string shown = WaitForFile(dir / "out2.txt");
    // With the last field true the variable is unset or empty, so the line ends right after the
    // equals sign.
    EXPECT_NE(shown.find("hidden=\n"), std::string::npos) << shown;
}

TEST(ProgramStart, FailuresAreClearErrors) {
    TempDir dir;
    std::ofstream(dir / "plain.txt") << "not a program";
    struct Case {
        StartRequest request;
        const char* reason;
    } cases[] = {
        {{dir / "missing", {}, "", true}, "No such file"},
        {{"no-such-program-anywhere", {}, "", true}, "No such file"},
        {{dir / "plain.txt", {}, "", true}, "Permission denied"},
        {{"/bin/true", {}, dir / "no-such-folder", true}, "No such file"},
    };
    for (const auto& c : cases) {
        try {
            StartProgram(c.request);
            ADD_FAILURE() << c.request.program << " started";
        } catch (const ECorvane& e) {
            std::string text = e.what();
            // The message has to name the program asked for as well as the system's reason, even
            // when the folder is what is missing.
            EXPECT_NE(text.find(c.request.program), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
    }
}

TEST(ProgramStart, StartedProgramsAreReapedWithoutWaiting) {
    std::uint32_t pid = StartProgram({"/bin/true", {}, "", true});
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        // The test itself does not wait for the child, so the process can only vanish if the
        // starting side collects it.
        gone = !ProcessAlive(pid);  // a zombie would still count as alive
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}

TEST(ProgramStart, OpenDocumentGoesThroughXdgOpen) {
    TempDir dir;
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    ::setenv("PATH", dir.path().c_str(), 1);
    EXPECT_THROW(OpenDocument("https://example.invalid/"), ECorvane);  // no handler installed

    // PATH holds only the temporary folder here, so the script calls mv by its full path; printf
    // is built into the shell.
    WriteScript(dir / "xdg-open", "printf '%s\\n' \"$@\" > \"" + (dir / "opened.part") + "\"; /bin/mv \"" + (dir / "opened.part") +
                                      "\" \"" + (dir / "opened") + "\"\n");
    OpenDocument("https://example.invalid/a b?x=1;y");
    // printf repeats its format for each argument, so an address split at the space would come out
    // as two lines.
    EXPECT_EQ(WaitForFile(dir / "opened"), "https://example.invalid/a b?x=1;y\n");
    EXPECT_THROW(OpenDocument("--version"), ECorvane);  // never an option of the opener
    EXPECT_THROW(OpenDocument(""), ECorvane);
    ::setenv("PATH", oldPath.c_str(), 1);
}

TEST(ProgramStart, ShellOpenStartsProgramsAndHandsEverythingElseToTheOpener) {
    TempDir dir;
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    ::setenv("PATH", dir.path().c_str(), 1);
    WriteScript(dir / "xdg-open", "printf 'opened %s\\n' \"$@\" > \"" + (dir / "out.part") + "\"; /bin/mv \"" +
                                      (dir / "out.part") + "\" \"" + (dir / "out") + "\"\n");
    WriteScript(dir / "tool", "printf 'tool %s\\n' \"$@\" > \"" + (dir / "out.part") + "\"; /bin/mv \"" + (dir / "out.part") +
                                  "\" \"" + (dir / "out") + "\"\n");
    std::ofstream(dir / "report.txt") << "text";
    // An empty "seen" means the opener is expected, called with the target alone.
    struct Case {
        std::string target;
        const char* seen;
    } cases[] = {
        {dir / "tool", "tool a b\n"},
        {"tool", "tool a b\n"},  // a bare name from PATH
        {dir / "report.txt", ""},
        {dir.path(), ""},
        {"https://example.invalid/x", "opened https://example.invalid/x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Without this, WaitForFile would return at once with the text of the case before.
        std::remove((dir / "out").c_str());
        ShellOpen({c.target, {"a b"}, "", true});
        // For report.txt this is "opened " plus its full path and a newline. Arguments handed on
        // as well would add a second line, "opened a b".
        const std::string expected = *c.seen ? c.seen : "opened " + c.target + "\n";
        EXPECT_EQ(WaitForFile(dir / "out"), expected) << "a document takes no arguments";
    }
    // The opener script is still in PATH, so a missing file has to be refused before it is handed
    // over.
    EXPECT_THROW(ShellOpen({dir / "missing.txt", {}, "", true}), ECorvane);
    EXPECT_THROW(ShellOpen({"", {}, "", true}), ECorvane);
    ::setenv("PATH", oldPath.c_str(), 1);
}
