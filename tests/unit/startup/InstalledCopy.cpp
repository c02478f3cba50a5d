/*
 * Runs a start-up step in a separate process and brings its findings back to the test. The parent
 * copies its own executable, starts the copy with extra environment entries and parses what it
 * prints; the child runs the step and reports the state it reached. The two sides share nothing
 * but the environment and standard output, so the keys printed in ChildMain must match those the
 * tests look up.
 */
#include "unit/startup/InstalledCopy.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Hostcore/configs/ConfigsManage.h"
#include "Hostcore/portico/Portico.h"
#include "Hostcore/startup/EngineLibrary.h"
#include "Hostcore/startup/PendingEngineUnits.h"
#include "Hostcore/update/WebLogin.h"
#include "engine/iecontrol/DocumentRouter.h"
#include "platform/Modules.h"

extern char** environ;

namespace startuptest {

std::string BuiltFile(const std::string& relative) { return platform::ProgramFolder() + relative; }

std::string InstallCopy(const std::string& folder) {
    std::filesystem::create_directories(folder);
    // A folder that already ends in a slash gives a double one here, which the file system reads
    // as one.
    const std::string copy = folder + "/" + std::filesystem::path(platform::ProgramPath()).filename().string();
    std::filesystem::copy_file(platform::ProgramPath(), copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

ChildRun RunChild(const std::string& program, const std::string& mode, const std::vector<std::string>& env) {
    int out[2];
    ChildRun run;
    // With no pipe there is no child, and exitCode keeps its initial -1.
    if (::pipe(out) != 0) return run;
    std::vector<std::string> vars;
    // The parent's variables go along, so what a test changes in its own environment reaches the
    // child.
    for (char** e = environ; *e; ++e) vars.emplace_back(*e);
    vars.push_back("CORVANE_STARTUP_CHILD=" + mode);
    for (const std::string& e : env) vars.push_back(e);
    std::vector<char*> envp;
    // These pointers lead into the strings of vars, so vars must not change from here until execve
    // has run.
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};

    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execve(path.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[4096];
    // Read to the end before waiting: a child that fills the pipe would block while the parent
    // waits for it. The end comes only because the parent has closed its own write end.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A signal is reported as in a shell, so signal 11 gives 139; a failed execve gives 127.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Only the first "=" splits, so a value may hold more of them. Lines without one are
        // dropped.
        auto eq = line.find('=');
        if (eq != std::string::npos) run.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return run;
}

int ChildMain(const std::string& mode) {
    if (mode != "initsystem") return 2;
    // What the framework library's start does before InitWebCore can run.
    LoadCvWebLogin(WebLoginLibraryFile());
    TPortico& portico = GetPortico();
    const bool result = portico.initsystem();
    std::printf("result=%d\n", result ? 1 : 0);
    std::printf("cef=%d\n", portico.ControlParams.gIsUseCef ? 1 : 0);
    std::printf("core=%s\n", GetConfigsManage().GetConfigEx("Portico")->GetParamsValue("System", "Core", "").c_str());
    std::printf("native=%s\n", NativeSchemeRootFolder().c_str());
    // The program folder's "probe.txt" as a page on the document engine gets it.
    std::string document;
    // An exception becomes the printed value, so the findings after it still reach the parent.
    try {
        document = iecontrol::GetDocumentRouter()->Fetch({"native://probe.txt", "GET", "", true}, {}, nullptr).body;
    } catch (const std::exception& e) {
        document = std::string("failed: ") + e.what();
    }
    std::printf("document=%s\n", document.c_str());
    std::printf("engine=%s\n", CefLibraryState().path.c_str());
    std::printf("plugins=%d\n", std::filesystem::is_directory(platform::ProgramFolder() + "plugins") ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

}  // namespace startuptest
