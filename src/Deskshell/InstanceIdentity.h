#pragma once
// Who this application is, for the single-instance rule: its id, the name of its instance lock
// and message, the run-mode switch of the command line, and how long a second start waits.
#include <memory>
#include <string>
#include <vector>

#include "platform/NamedMutex.h"

// True when any argument contains "runmode=qvz" in any letter case.
bool RunModeQvzRequested(const std::vector<std::string>& args);

// The manifest's "AppID" (manifestJson: the parsed manifest written as JSON, "" when it did not
// parse); the program's folder when the key is missing or empty.
std::string AppIdOf(const std::string& manifestJson, const std::string& programFolder);

// The name of the instance lock and of the instance message: the manifest's "AppID" when it has
// one; otherwise a digest of the program's folder, since a path makes a poor object name (cut to
// the name table's width, two deep folders would share one).
std::string InstanceNameOf(const std::string& manifestJson, const std::string& programFolder);

// How long a second start waits for the running instance's answer: the manifest's
// "InstanceWait" in milliseconds, 10000 when missing, not a number or not above 0.
int InstanceWaitMsOf(const std::string& manifestJson);

// One atomic create-and-test: the lock when this process made it (the first instance), nullptr
// when it existed already. A lock that cannot be made at all counts as made (the process runs
// as a first instance), with a line on the debugger output.
std::unique_ptr<platform::NamedMutex> TryTakeInstanceLock(const std::string& name, bool& first);
