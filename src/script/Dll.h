#pragma once
// Routines of shared libraries declared `external 'function@library'`, called with the C
// calling convention. Library names are mapped (Name.dll -> libName.so) and loaded only from
// absolute paths: a bare name is looked up in the runtime's library folders.
#include <string>
#include <vector>

#include "script/Ast.h"

namespace script {

// The absolute path a library name stands for; "" when it cannot be found or is refused.
std::string ResolveLibraryPath(const std::string& name, const std::vector<std::string>& folders, std::string& why);
Value CallExternal(Routine* r, Runtime& rt, Value* args, int count);

}  // namespace script
