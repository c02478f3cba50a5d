#pragma once
// The host program installed in a temporary folder beside a framework (the real one with its
// engine, or a stand-in that journals the calls) and an application, and started there as a
// user starts it.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "unit/platform_services/TempDir.h"
#include "unit/platform_services/WaitFor.h"

namespace deskshelltest {

enum class TFramework { Real, StandIn, StandInWithoutUpdate };

class TInstall {
public:
    // The application's files come from `appFolder` (copied); without one only a manifest.
    explicit TInstall(TFramework framework, const std::string& appFolder = "");
    ~TInstall();
    const std::string& Folder() const { return folder_; }
    const std::string& Root() const { return dir_.path(); }
    // The window session the programs started here run in.
    std::string Session() const;
    void WriteManifest(const std::string& json) const;
    void WriteFile(const std::string& name, const std::string& text) const;

    // Starts one more copy of the program (several may run); its pid. `env`: "NAME=value", or
    // "-NAME" to remove one. `program`: another program of the folder (the launcher).
    pid_t Start(const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {},
                const std::string& program = "Deskshell");
    // The running processes of a program of the folder, found by their file.
    std::vector<pid_t> Processes(const std::string& program = "Deskshell") const;
    // A process that became this one's child (started by a program started here, with this
    // process as its subreaper): reaped and ended with the others.
    void Adopt(pid_t pid) { pids_.push_back(pid); }
    // The exit code once it ended (-1: still running after waitMs, or killed by a signal).
    int Wait(pid_t pid, int waitMs);
    bool Running(pid_t pid);
    void StopAll();

    std::string Log() const;  // the framework's log lines of today
    bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }
    std::vector<std::string> Journal() const;  // the stand-in's recorded calls
    std::string Registry() const;             // the user's registry store

private:
    TempDir dir_;
    std::string folder_;
    std::vector<pid_t> pids_;    // not yet reaped
    std::vector<pid_t> groups_;  // every start with the processes it started
};


}  // namespace deskshelltest
