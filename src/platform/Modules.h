#pragma once
// Where the running code lives: the file of a loaded module, the running program.
#include <string>

namespace platform {

// Path of the module (shared library or program) that contains `address`; "" when unknown.
std::string ModulePathOf(const void* address);
// Its folder, with a trailing "/".
std::string ModuleFolderOf(const void* address);

// The running program (/proc/self/exe) and its folder with a trailing "/".
std::string ProgramPath();
std::string ProgramFolder();

}  // namespace platform
