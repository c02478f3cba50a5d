/*
 * Builds a throwaway installation of the host program, starts programs in it and reads back what
 * they left behind. The constructor copies the built files and the chosen framework into a
 * temporary folder, and Start gives the program an environment that points its root,
 * configuration, journal and window session into that installation. Started processes are
 * remembered until they are reaped, and their groups until StopAll, which the destructor runs.
 * Log, Journal and Registry read files from the installation when called, so they show what has
 * been written up to then.
 */
#include "integration/deskshell/DeskshellInstall.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/Modules.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace fs = std::filesystem;

namespace deskshelltest {

namespace {

// fs::copy does not create missing parent folders, so they are made first. Works for single files
// and for whole folders.
void Copy(const std::string& from, const std::string& to) {
    fs::create_directories(fs::path(to).parent_path());
    fs::copy(from, to, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
}

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The application's id made this install's own: the id names the single-instance lock, which is
// the user's across sessions, so installs of one application in tests running side by side (or
// left by an earlier test) would otherwise hand over to each other.
void MakeAppIdOwn(const std::string& manifestFile, const std::string& suffix) {
    if (!fs::exists(manifestFile)) return;
    static const std::regex appId(R"re(("AppID"\s*:\s*")([^"]*)")re");
    // Read completely before the same file is opened for writing, which empties it. With the
    // suffix x1, "AppID": "demo" becomes "AppID": "demo.x1"; the pattern consumes the closing
    // quote, so the replacement puts it back.
    const std::string text = ReadAll(manifestFile);
    std::ofstream(manifestFile, std::ios::binary | std::ios::trunc) << std::regex_replace(text, appId, "$1$2." + suffix + "\"");
}

}  // namespace

// dir_ is declared before folder_ and so exists when folder_ is built from it. The folder ends in
// a slash, and names are appended to it directly.
TInstall::TInstall(TFramework framework, const std::string& appFolder) : folder_(dir_.path() + "/app/") {
    const std::string built = platform::ProgramFolder();
    fs::create_directories(folder_);
    if (!appFolder.empty()) {
        Copy(appFolder, folder_);
        MakeAppIdOwn(folder_ + "MainFest.cfg", fs::path(dir_.path()).filename().string());
    }
    for (const char* f : {"Deskshell", "libcorvane_platform.so", "libcorvane_ui.so"}) Copy(built + f, folder_ + f);
    if (fs::exists(built + "Mivo")) Copy(built + "Mivo", folder_ + "Mivo");
    switch (framework) {
        case TFramework::Real:
            Copy(built + "libHostcore.so", folder_ + "libHostcore.so");
            Copy(built + "libcvengine.so", folder_ + "libcvengine.so");
            Copy(built + "webext", folder_ + "webext");
            break;
        case TFramework::StandIn:
            Copy(built + "fixtures/hostcore_full/libHostcore.so", folder_ + "libHostcore.so");
            break;
        case TFramework::StandInWithoutUpdate:
            Copy(built + "fixtures/hostcore_partial/libHostcore.so", folder_ + "libHostcore.so");
            break;
    }
    fs::create_directories(dir_.path() + "/root");
    fs::create_directories(dir_.path() + "/config");
}

// The body runs before the members are destroyed, so the processes are stopped while their folder
// still exists.
TInstall::~TInstall() { StopAll(); }

// The process id separates test programs running side by side, the temporary folder's name the
// installs within one of them.
std::string TInstall::Session() const {
    return "deskshell-" + std::to_string(::getpid()) + "-" + fs::path(dir_.path()).filename().string();
}

void TInstall::WriteManifest(const std::string& json) const { WriteFile("MainFest.cfg", json); }

void TInstall::WriteFile(const std::string& name, const std::string& text) const {
    fs::create_directories(fs::path(folder_ + name).parent_path());
    std::ofstream(folder_ + name, std::ios::binary) << text;
}

pid_t TInstall::Start(const std::vector<std::string>& args, const std::vector<std::string>& extra,
                      const std::string& name) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) vars.emplace_back(*e);
    std::vector<std::string> all = {"CORVANE_SYSTEM_ROOT=" + dir_.path() + "/root",
                                    "XDG_CONFIG_HOME=" + dir_.path() + "/config",
                                    "STANDIN_JOURNAL=" + dir_.path() + "/journal.txt",
                                    "CORVANE_WINDOW_SESSION=" + Session()};
    all.insert(all.end(), extra.begin(), extra.end());
    // Later entries win, so a caller's extra ones can replace those set here. Whatever the entry,
    // an old variable of that name goes first: "-DISPLAY" only removes DISPLAY, while
    // "CORVANE_HEADLESS=1" is then added. Comparing with the equals sign keeps longer names that
    // merely begin alike.
    for (const std::string& e : all) {
        const std::string name = e[0] == '-' ? e.substr(1) : e.substr(0, e.find('='));
        std::erase_if(vars, [&](const std::string& v) { return v.rfind(name + "=", 0) == 0; });
        if (e[0] != '-') vars.push_back(e);
    }
    // The pointers lead into the strings of vars, which must not change from here until the exec.
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = folder_ + name;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp;
    for (std::string& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    // Strings and pointer arrays are ready before the fork, so the child has only a few system
    // calls to make.
    pid_t pid = ::fork();
    if (pid == 0) {
        // A group of its own, so that StopAll also ends the engine's processes it started.
        ::setpgid(0, 0);
        // Leaves by _exit so that the test program's exit handlers and buffered output do not run
        // a second time in the child. Code 126 means the folder could not be entered, 127 that the
        // program could not be executed.
        if (::chdir(folder_.c_str()) != 0) ::_exit(126);
        ::execve(program.c_str(), argp.data(), envp.data());
        ::_exit(127);
    }
    pids_.push_back(pid);
    // The child leads its own group, so both numbers are equal. The group is kept after the child
    // is reaped, because processes it started may still run in it.
    groups_.push_back(pid);
    return pid;
}

int TInstall::Wait(pid_t pid, int waitMs) {
    int status = 0;
    // A successful waitpid reaps the child, so its exit code can be fetched once; a later Wait for
    // the same pid gives -1.
    bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, waitMs);
    if (!ended) return -1;
    // Once reaped, the number may be given to another process, so StopAll must not signal it.
    std::erase(pids_, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Signal 0 also succeeds for a child that has exited but is not reaped, so Wait has to look as
// well. That reaps it, and its exit code is then no longer available.
bool TInstall::Running(pid_t pid) { return ::kill(pid, 0) == 0 && Wait(pid, 0) == -1; }

void TInstall::StopAll() {
    // A negative number signals the whole group.
    for (pid_t group : groups_) ::kill(-group, SIGKILL);
    groups_.clear();
    for (pid_t pid : pids_) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pids_.clear();
}

std::vector<pid_t> TInstall::Processes(const std::string& program) const {
    std::vector<pid_t> found;
    std::error_code ec;
    const fs::path file = fs::path(folder_ + program).lexically_normal();
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        // Only the entries of /proc whose names are all digits are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        // A process that ended meanwhile, or whose link may not be read, gives an empty path and
        // does not match.
        if (fs::read_symlink(e.path() / "exe", linkError) == file) found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

std::string TInstall::Log() const {
    std::string all;
    std::error_code ec;
    // With the error code given, a missing folder yields no entries and no exception, so the log
    // is empty before the program wrote any.
    for (const auto& e : fs::directory_iterator(folder_ + "Temp", ec)) all += ReadAll(e.path());
    return all;
}

std::vector<std::string> TInstall::Journal() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(dir_.path() + "/journal.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string TInstall::Registry() const {
    std::string all;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_.path() + "/config/Corvane/registry", ec)) all += ReadAll(e.path());
    return all;
}

}  // namespace deskshelltest
