/*
 * Builds a throwaway install from the program's build folder and runs the host in it as a separate
 * process. The constructor lays out the files, Start forks the host with an edited environment,
 * and the tests then watch it through its log files and its window session. The process id and the
 * process group are tracked separately, because the host can end before the processes it started.
 * Stop, also called by the destructor, ends both.
 */
#include "integration/host_window/HostWindowRun.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Messages.h"
#include "platform/Modules.h"
#include "platform/Window.h"

extern char** environ;

namespace fs = std::filesystem;

namespace hostwindow {

namespace {

// Creates missing parent folders, which the nested CefLib/webext target relies on.
void Copy(const std::string& from, const std::string& to) {
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// The index page: one colour all over.
std::string ColourPage() {
    // Room for exactly seven characters and the terminator, here "#20A060".
    char color[8];
    std::snprintf(color, sizeof color, "#%06X", kPageRgb);
    return std::string("<!DOCTYPE html><html><head><title>index-page</title></head><body style=\"margin:0;background:") +
           color + "\"><div style=\"height:2000px\"></div></body></html>";
}

}  // namespace

TInstall::TInstall() : TInstall("host_window", ColourPage()) {}

// folder_ is built from dir_, so dir_ has to stay declared before it in the class. folder_ ends in
// a slash, and file names are appended to it directly.
TInstall::TInstall(const std::string& program, const std::string& indexHtml)
    : folder_(dir_.path() + "/app/"), program_(program) {
    const std::string built = platform::ProgramFolder();
    Copy(built + program, folder_ + program);
    fs::permissions(folder_ + program, fs::perms::owner_exec, fs::perm_options::add);
    Copy(built + "libHostcore.so", folder_ + "libHostcore.so");
    Copy(built + "libcvengine.so", folder_ + "CefLib/libcvengine.so");
    Copy(built + "webext/libcvwebext.so", folder_ + "CefLib/webext/libcvwebext.so");
    // The unnamed stream closes at the end of the statement, so the page is completely written
    // before any host starts.
    std::ofstream(folder_ + "index.html") << indexHtml;
    std::ofstream(folder_ + "MainFest.cfg")
        << "{\"IndexPage\":\"file://" << folder_ << "index.html\",\"Core\":\"CEF\",\"AppTitle\":\"host-window\","
        << "\"Browser\":{\"EnableDebugLog\":\"true\"},"
        << "\"Form\":{\"form_width\":\"640\",\"form_height\":\"480\",\"HideActionButton\":\"0\",\"HideHeadBar\":\"false\"}}";
}

TInstall::~TInstall() { Stop(); }

void TInstall::Start(const std::vector<std::string>& extra) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) vars.emplace_back(*e);
    for (const std::string& e : extra) {
        // "-DISPLAY" gives DISPLAY and "CORVANE_HEADLESS=1" gives CORVANE_HEADLESS.
        const std::string name = e[0] == '-' ? e.substr(1) : e.substr(0, e.find('='));
        // An old value is dropped before a new one is added, so the name does not appear twice.
        // Matching from the start and including the equals sign keeps DISPLAY from also removing
        // WAYLAND_DISPLAY.
        std::erase_if(vars, [&](const std::string& v) { return v.rfind(name + "=", 0) == 0; });
        if (e[0] != '-') vars.push_back(e);
    }
    vars.push_back("CORVANE_SYSTEM_ROOT=" + dir_.path() + "/root");
    // By name from the install folder (also where a sanitizer runtime stands between caller and loader).
    vars.push_back("LD_LIBRARY_PATH=" + folder_);
    // The test's own process id keeps the sessions of test processes running side by side apart.
    session_ = "hostwindow-" + std::to_string(::getpid());
    vars.push_back("CORVANE_WINDOW_SESSION=" + session_);
    // The pointers refer to the strings in vars, which must not change any more from here on. The
    // array is prepared before the fork, so the child only has to hand it over.
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = folder_ + program_;
    char* argv[] = {program.data(), nullptr};
    pid_ = ::fork();
    group_ = pid_;
    if (pid_ == 0) {
        // A group of its own, so that Stop also ends the engine's processes it started (they
        // would keep the test's output open long after the host is gone).
        ::setpgid(0, 0);
        ::chdir(folder_.c_str());
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
}

// Joins every file in Temp, in no fixed order. While the folder does not exist yet, the error code
// makes the loop empty and the result is an empty string.
std::string TInstall::Log() const {
    std::string all;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder_ + "Temp", ec)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        all += s.str();
    }
    return all;
}

std::uint32_t TInstall::Window() const {
    // The driver joins the host's session to see its windows.
    ::setenv("CORVANE_WINDOW_SESSION", session_.c_str(), 1);
    return platform::FindWindow("TfrmSubBrowser", "");
}

bool TInstall::PostToWindow(std::uint32_t window, std::uint32_t msg, std::uintptr_t wParam) const {
    ::setenv("CORVANE_WINDOW_SESSION", session_.c_str(), 1);
    return platform::PostMessage(window, msg, wParam, 0);
}

bool TInstall::LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }

// Collects the exit status when the host has ended and forgets its id, so later calls answer false
// without waiting on a process that is gone. group_ stays set, so Stop can still end what the host
// left behind.
bool TInstall::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void TInstall::Stop() {
    // A negative id signals the whole group.
    if (group_ > 0) ::kill(-group_, SIGKILL);
    group_ = -1;
    // Nothing is left to wait for if Running has already collected the host or Stop ran before.
    // Otherwise the host is also killed by its own id, which works even if it has not yet moved
    // into its group.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace hostwindow
