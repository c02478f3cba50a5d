#pragma once
// app.DllFun: a page call handed to an export of a namespace library. Only libraries of the one
// folder the host chose load.
#include <string>

#include "shared/CallContextInf.h"

extern "C" {
// The export's form: the call's context in, true when it set the call's return data.
using TNamespaceLibraryFun = bool (*)(IAppContext* context);
}

// The reply: the call's return data when the export answered true; empty when the path or the
// function name is empty, the path is not a library of `folder`, it does not load, or the
// export is missing or answers false. Loaded libraries stay loaded.
std::string CallLibraryFunction(IAppContext* context, const std::string& path, const std::string& funName,
                                const std::string& folder);
