/*
 * Checks that only one instance per class room group starts and that a later one brings the
 * running window to the front. The plain functions are tested first: the mutex name and the handle
 * read from the window file. The fixture then starts real peer processes that share a settings
 * file and a temporary folder. Messages between the peers fix the order: the first has started and
 * recorded its window before the second tries, and it stays alive until it is told to end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "Hostcore/portico/Portico.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "Hostcore/startup/ClassRoom.h"
#include "platform/IniFile.h"
#include "platform/Window.h"
#include "unit/platform_services/TempDir.h"
#include "unit/windows/WindowTestSupport.h"

using windows_test::Peer;

namespace {

// Each slash or backslash becomes two forward slashes; then follow an underscore, the word and the
// frame code. With an empty word only the code follows the underscore.
TEST(ClassRoom, MutexName) {
    EXPECT_EQ(ClassRoomMutexName("/opt/Apps/Deskshell", "W", "A01"), "//opt//Apps//Deskshell_WA01");
    EXPECT_EQ(ClassRoomMutexName("C:\\Apps\\Deskshell.exe", "W", "A01"), "C://Apps//Deskshell.exe_WA01");
    EXPECT_EQ(ClassRoomMutexName("/opt/Apps/Deskshell", "", "A01"), "//opt//Apps//Deskshell_A01");
}

// The last argument selects MutexHandle instead of Handle. The result is 0 when the file is
// missing, belongs to another code or holds no clean number: "12ab" is not read as 12. The value
// 3000000000 is above the signed 32-bit limit of 2147483647 and must still come back whole.
TEST(ClassRoom, RunningInstanceHandleFromTheWindowFile) {
    TempDir dir;
    const std::string folder = dir.path() + "/";
    EXPECT_EQ(ReadRunningInstanceHandle(folder, "A01", false), 0u);
    std::ofstream(folder + "RkBrowser_A01.cfg") << "[TfrmSubBrowser]\nHandle=4100\nMutexHandle=3000000000\n";
    EXPECT_EQ(ReadRunningInstanceHandle(folder, "A01", false), 4100u);
    EXPECT_EQ(ReadRunningInstanceHandle(folder, "A01", true), 3000000000u);
    EXPECT_EQ(ReadRunningInstanceHandle(folder, "B02", false), 0u);
    std::ofstream(folder + "RkBrowser_A01.cfg") << "[TfrmSubBrowser]\nHandle=12ab\n";
    EXPECT_EQ(ReadRunningInstanceHandle(folder, "A01", false), 0u);
}

class ClassRoomProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("CORVANE_SYSTEM_ROOT", (dir.path() + "/root").c_str(), 1);
        SetHostcoreFolderForTests(dir.path());
        // The process id makes the code differ between test runs going on at the same time, and
        // the mutex name contains that code.
        frameCode = "F" + std::to_string(::getpid());
    }
    void TearDown() override {
        SetHostcoreFolderForTests("");
        unsetenv("CORVANE_SYSTEM_ROOT");
    }
    // Replaces the whole file, so nothing of the previous case's settings remains.
    void WriteSettings(const std::string& word) {
        std::ofstream(ProgramIniFileName()) << "[system]\nCore=1\nGroup=CorvaneClassRoom\nFrameCode=" << frameCode
                                            << "\nCorvaneClassRoomMutex=" << word << "\n";
    }
    // Starts from a reset portico and returns 1 for an accepted start, 0 for a refused one, so a
    // peer can hand it on as its exit code.
    static int StartOnce() {
        ResetPorticoForTests();
        return GetPortico().initsystem() ? 1 : 0;
    }

    TempDir dir;
    std::string frameCode;
};

TEST_F(ClassRoomProcesses, SecondInstanceHandsOverToTheRecordedWindow) {
    struct Case {
        const char* word;
        const char* key;
    };
    // The word decides which key is looked up: MutexHandle when one is set, Handle when it is
    // empty.
    for (const Case& c : {Case{"CvRoom", "MutexHandle"}, Case{"", "Handle"}}) {
        SCOPED_TRACE(c.key);
        WriteSettings(c.word);
        const std::string handleFile = dir.path() + "/RkBrowser_" + frameCode + ".cfg";
        std::remove(handleFile.c_str());

        // Exit codes tell where the first instance failed: 10 its own start, 11 no request to come
        // forward within 10 seconds, 12 a wrong closing message.
        Peer first = windows_test::StartPeer([&](const Peer& parent) {
            if (StartOnce() != 1) return 10;
            bool front = false;
            platform::HWND hwnd = platform::CreateWindow(
                platform::WindowParams{"TfrmSubBrowser", "running", 0, 0, true},
                [&](platform::HWND, platform::UINT msg, platform::WPARAM, platform::LPARAM) -> platform::LRESULT {
                    if (msg == WM_BRING_FRONT) front = true;
                    return 0;
                });
            // Must be written before "ready" is sent, because the second instance reads the handle
            // during its start.
            platform::IniFile(handleFile).WriteString("TfrmSubBrowser", c.key, std::to_string(hwnd));
            parent.Send("ready");
            // The window's handler, which sets front, runs while messages are pumped here.
            if (!windows_test::PumpUntil([&] { return front; }, 10000)) return 11;
            parent.Send("front");
            return parent.Receive() == "end" ? 0 : 12;
        });
        ASSERT_EQ(first.Receive(), "ready");

        Peer second = windows_test::StartPeer([&](const Peer&) { return StartOnce(); });
        EXPECT_EQ(second.Wait(), 0) << "the second instance's start is refused";
        EXPECT_EQ(first.Receive(), "front");
        // Until this message the first process lives and holds the group, so the refusal above was
        // met with a living owner.
        first.Send("end");
        EXPECT_EQ(first.Wait(), 0);

        // The group's mutex went with its holders.
        Peer third = windows_test::StartPeer([&](const Peer&) { return StartOnce(); });
        EXPECT_EQ(third.Wait(), 1);
    }
}

TEST_F(ClassRoomProcesses, SecondStartInOneProcessIsRefused) {
    WriteSettings("CvRoom");
    Peer only = windows_test::StartPeer([&](const Peer&) {
        // StartOnce resets the portico, the direct call below does not: it is a true second start
        // in the same process, and 11 means it was let through.
        if (StartOnce() != 1) return 10;
        // No window recorded: nothing is brought forward, the start is still refused.
        return GetPortico().initsystem() ? 11 : 0;
    });
    EXPECT_EQ(only.Wait(), 0);
}

}  // namespace
