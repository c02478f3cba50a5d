/*
 * Runs the sample application against a local server for end-to-end tests. The constructor fills
 * an install folder, starts the server as a child process, and writes the port it reports into the
 * configuration files, so it has to finish before Launch. Launch runs the starter and finds the
 * host program it leaves behind. The tests then follow the pages through marked lines in the
 * install's log. On destruction the application is stopped before the server it talks to.
 */
#include "e2e/sample/SampleApp.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/Modules.h"
#include "unit/platform_services/WaitFor.h"

namespace fs = std::filesystem;

namespace e2etest {

namespace {

const std::string kPlaceholderHost = "http://127.0.0.1:18638";

// A file that cannot be opened reads as empty text; the wait for the port file counts on that.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty, or the loop would not end.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TSampleApp::TSampleApp(const std::string& road) : install(deskshelltest::TFramework::Real, CORVANE_SAMPLE_APP) {
    // The launcher ends at once; the host program it started becomes this process's child, so
    // that the test can wait for it and end it.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const std::string built = platform::ProgramFolder();
    fs::copy_file(built + "fixtures/account/libCvAccount.so", install.Folder() + "libCvAccount.so");
    fs::create_directories(install.Root() + "/root/Corvane/CvPNS");
    fs::copy_file(built + "fixtures/pushmessage/libCvPNSApi.so", install.Root() + "/root/Corvane/CvPNS/libCvPNSApi.so");

    const std::string portFile = install.Root() + "/server-port";
    const std::string server = built + "SampleServer", site = std::string(CORVANE_SAMPLE_SOURCES) + "/site";
    server_ = ::fork();
    // The child must leave through exec or _exit; returning from here would run the test program a
    // second time.
    if (server_ == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDOUT_FILENO);
        ::execl(server.c_str(), server.c_str(), site.c_str(), "--port-file", portFile.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (!WaitFor([&] { return !ReadAll(portFile).empty(); }, 10000)) throw std::runtime_error("the sample's server did not start");
    host_ = "http://127.0.0.1:" + ReplaceAll(ReadAll(portFile), "\n", "");

    for (const char* name : {"MainFest.cfg", "Config/DyncConfig.cfg"})
        install.WriteFile(name, ReplaceAll(ReadAll(install.Folder() + name), kPlaceholderHost, host_));
    // Reads the manifest again after the host was written, so both changes stay. The quote in the
    // pattern ties the match to the end of a value: with road "a", index.html" becomes
    // index.html#go=a".
    if (!road.empty())
        install.WriteManifest(ReplaceAll(ReadAll(install.Folder() + "MainFest.cfg"), "index.html\"", "index.html#go=" + road + "\""));
}

TSampleApp::~TSampleApp() {
    install.StopAll();
    StopServer();
}

pid_t TSampleApp::Launch() {
    // Taken before the start, so that a process missing from this list later must be new.
    const std::vector<pid_t> before = install.Processes();
    const std::string samples = CORVANE_SAMPLE_SOURCES;
    const pid_t mivo = install.Start({}, {"-CORVANE_HEADLESS", "CVACCOUNT_FIXTURE_USERS=" + samples + "/standins/users.json",
                                          "PNS_FIXTURE_FILE=" + samples + "/standins/messages.json"},
                                     "Mivo");
    // The starter has to end with code 0 within ten seconds; otherwise 0 is returned and no host
    // is looked for.
    if (install.Wait(mivo, 10000) != 0) return 0;
    pid_t host = 0;
    WaitFor([&] {
        for (pid_t p : install.Processes())
            if (std::find(before.begin(), before.end(), p) == before.end()) host = p;
        return host != 0;
    }, 10000);
    if (host) install.Adopt(host);
    // Still 0 when no new process appeared in time.
    return host;
}

void TSampleApp::StopServer() {
    // Also covers a failed fork: kill with -1 would signal every process the user may signal.
    // Zeroing the id afterwards makes a second call do nothing.
    if (server_ <= 0) return;
    ::kill(server_, SIGTERM);
    ::waitpid(server_, nullptr, 0);
    server_ = 0;
}

std::vector<std::string> TSampleApp::Reports() const {
    // Every view logs the page calls it receives, whether or not it tells the host.
    const std::string marker = "sFunName = SampleReport ";
    std::vector<std::string> out;
    std::istringstream in(install.Log());
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Keeps what follows the marker: "... sFunName = SampleReport ready" gives "ready".
        if (auto at = line.find(marker); at != std::string::npos) out.push_back(line.substr(at + marker.size()));
    }
    return out;
}

bool TSampleApp::Reported(const std::string& line) const {
    // Matches by prefix, so "ok" is also found in "ok 12"; each call reads the whole log afresh,
    // which lets WaitReported poll it.
    for (const std::string& r : Reports())
        if (r.rfind(line, 0) == 0) return true;
    return false;
}

bool TSampleApp::WaitReported(const std::string& line, int ms) const {
    return WaitFor([&] { return Reported(line); }, ms);
}

}  // namespace e2etest
