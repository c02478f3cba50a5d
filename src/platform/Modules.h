#pragma once
// Where the running code lives: the file of a loaded module, the running program.
#include <string>

namespace platform {

// Path of the module (shared library or program) that contains `address`; "" when unknown.
std::string ModulePathOf(const void* address);
// Its folder, with a trailing "/".
std::string ModuleFolderOf(const void* address);

// The running program (/proc/self/exe) and its folder with a trailing "/"; in a process that
// stands in for a host program (the engine's web process), the host program.
std::string ProgramPath();
std::string ProgramFolder();

// Makes an absolute path the answer of ProgramPath for the rest of this process. It lives in the
// process's environment, so that every copy of this layer in the process (each library links its
// own) answers alike.
void SetHostProgramPath(const std::string& path);

}  // namespace platform
