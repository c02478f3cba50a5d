/*
 * Starts programs with posix_spawn and hands documents and URLs to the desktop's opener. The
 * shell-like entry point sorts its target first: programs go straight to the starter, the rest
 * goes to the opener, which is itself started as a program. The starter settles the path, builds
 * the arguments and environment, spawns, and leaves the waiting to a detached thread. Failures are
 * thrown as ECorvane, except that a missing reaper thread is tolerated.
 */
#include "platform/ProgramStart.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <system_error>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/Error.h"
#include "platform/FileNames.h"

extern char** environ;

namespace platform {

namespace {

constexpr const char* kHiddenVar = "CORVANE_START_HIDDEN";

// Returns the first executable match in PATH order, or "" when the list runs out. Empty entries,
// which PATH tradition reads as the current folder, are skipped.
std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        auto colon = rest.find(':');
        // Without a colon, substr(0, npos) takes the whole rest, which is the last entry.
        std::string folder(rest.substr(0, colon));
        if (!folder.empty()) {
            std::string candidate = JoinPath(folder, name);
            if (FileExists(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

// Environment of the child: the own one, with the hidden hint set or removed.
std::vector<std::string> ChildEnvironment(bool shown) {
    std::vector<std::string> env;
    // The "=" belongs to the prefix, so a variable whose name merely starts the same is kept.
    std::string prefix = std::string(kHiddenVar) + "=";
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
    // An inherited hint was dropped above, so the child sees it only when this request asks for
    // it.
    if (!shown) env.push_back(prefix + "1");
    return env;
}

// The pointers lead into `texts`, which must stay alive and unchanged until the spawn is done; the
// closing null ends the list for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

std::string Failure(const std::string& program, int err) {
    return "cannot start " + program + ": " + std::strerror(err);
}

}  // namespace

std::uint32_t StartProgram(const StartRequest& request) {
    if (request.program.empty()) throw ECorvane("cannot start a program without a name");
    std::string program = request.program;
    // A name with a slash is taken as a path and never looked up in PATH.
    if (program.find('/') == std::string::npos) {
        program = FindInPath(program);
        if (program.empty()) throw ECorvane(Failure(request.program, ENOENT));
    } else if (!IsAbsolutePath(program)) {
        // Relative to the caller's folder, not to the new working folder.
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) throw ECorvane(Failure(request.program, errno));
        // The path is made absolute now because the child changes to workDir before it executes
        // the program.
        program = JoinPath(cwd, program);
    }

    // The child sees the name as the caller wrote it in argv[0], not the resolved path.
    std::vector<std::string> argv{request.program};
    argv.insert(argv.end(), request.args.begin(), request.args.end());
    std::vector<std::string> env = ChildEnvironment(request.shown);
    auto argvp = Pointers(argv);
    auto envp = Pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (!request.workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.workDir.c_str());
    // The child starts with no blocked signals and default dispositions, whatever our threads set.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec, so these two are reset by name; handlers go back
    // to default by themselves.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argvp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself instead of setting errno.
    if (rc != 0) throw ECorvane(Failure(request.program, rc));

    try {
        // Captures the pid by value, since the thread outlives this call. An interrupted wait is
        // repeated; otherwise the child would remain a zombie.
        std::thread([pid] {
            int status;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // The program runs; without a reaper it stays a zombie until we end, which is no failure.
    }
    return static_cast<std::uint32_t>(pid);
}

std::uint32_t OpenDocument(const std::string& target) {
    // xdg-open would read a leading "-" as an option.
    if (target.empty() || target.front() == '-') throw ECorvane("cannot open \"" + target + "\"");
    std::string opener = FindInPath("xdg-open");
    if (opener.empty()) throw ECorvane("cannot open \"" + target + "\": xdg-open is not installed");
    return StartProgram({opener, {target}, "", true});
}

std::uint32_t ShellOpen(const StartRequest& request) {
    const std::string& target = request.program;
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder and a dangling link as missing.
    const bool exists = !target.empty() && ::stat(target.c_str(), &st) == 0;
    const bool program = exists && S_ISREG(st.st_mode) && ::access(target.c_str(), X_OK) == 0;
    // A slash or colon marks a path or URL, which is not worth a PATH search.
    const bool bareName = target.find('/') == std::string::npos && target.find(':') == std::string::npos;
    // A missing "/x/a.txt" fails below with ENOENT, while a missing "a" is tried in PATH.
    if (program || (!exists && bareName)) return StartProgram(request);
    const bool url = target.find("://") != std::string::npos;
    if (!exists && !url) throw ECorvane(Failure(target, ENOENT));
    return OpenDocument(target);
}

}  // namespace platform
