#pragma once
// A frame gathered from sources the test writes: the program's INI file and the manifest in a
// temporary Hostcore folder, the command line given as arguments, the log in the same folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Hostcore/configs/ConfigsManage.h"
#include "Hostcore/portico/Portico.h"
#include "Hostcore/portico/PorticoFolders.h"
#include "platform/CommandLine.h"
#include "platform/FileNames.h"
#include "platform/MessageBox.h"
#include "platform/Modules.h"
#include "platform/CodePage.h"
#include "shared/LogWriter.h"
#include "unit/platform_services/TempDir.h"

struct ChildResult {
    int exitCode = -1;
    std::string boxes;  // every message box as "caption|text|flags\n"
};

// Runs `body` in a forked child whose message boxes are written back through a pipe.
template <typename F>
ChildResult RunInChild(F body) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        int out = fds[1];
        platform::SetMessageBoxSink([out](const platform::MessageBoxRequest& r) {
            std::string line = r.caption + "|" + r.text + "|" + std::to_string(r.flags) + "\n";
            [[maybe_unused]] auto n = ::write(out, line.data(), line.size());
            return platform::IDOK;
        });
        body();
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildResult result;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) result.boxes.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The box of a manifest that cannot be read: error icon, top-most.
inline const std::string kMainFestBox =
    "错误|MainFest.cfg配置有错误，请检查！|" + std::to_string(platform::MB_ICONERROR | 0x40000) + "\n";

class PorticoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("CORVANE_SYSTEM_ROOT", (dir / "sysroot").c_str(), 1);
        platform::ForceDirectories(dir / "sysroot");
        SetHostcoreFolderForTests(dir.path());
        SetLogFolderForTests(dir / "log");
        ResetLogWriterForTests();
        LogEnabled = true;
        platform::SetProcessArgumentsForTests(std::vector<std::string>{});
        ResetConfigsManageForTests();
        ResetPorticoForTests();
    }
    void TearDown() override {
        ResetPorticoForTests();
        ResetConfigsManageForTests();
        platform::SetProcessArgumentsForTests(std::nullopt);
        SetHostcoreFolderForTests("");
        SetLogFolderForTests("");
        LogEnabled = false;
    }

    static void Put(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // The program's INI file, section "system".
    void PutIni(const std::string& body) { Put(ProgramIniFileName(), "[system]\n" + body); }
    void PutManifestFile(const std::string& name, const std::string& json) { Put(dir / name, json); }

    // A new frame gathered from the given command line and manifest text ("" = none given).
    TPortico& Gather(std::vector<std::string> args = {}, const std::string& manifest = "") {
        platform::SetProcessArgumentsForTests(std::move(args));
        ResetPorticoForTests();
        TPortico& p = GetPortico();
        p.ControlParams.sMainFestContent = Wide(manifest);
        p.LoadSettings();
        return p;
    }

    static std::u16string Wide(const std::string& utf8) { return platform::Utf8ToUtf16(utf8); }

    static std::string Published(const std::string& section, const std::string& key) {
        TBaseConfigSection* portico = GetConfigsManage().GetConfig("Portico");
        return portico ? portico->GetParamsValue(section, key, "<none>") : "<no Portico>";
    }

    std::string Log() const {
        std::ifstream in(platform::JoinPath(dir / "log", LogFileNameFor(std::chrono::system_clock::now())),
                         std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    TempDir dir;
};
