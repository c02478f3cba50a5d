/*
 * Loads a library from the chosen folder, calls one export with the page call's context and reads
 * the reply back out of that context.
 */
#include "Deskshell/LibraryCall.h"

#include <dlfcn.h>

#include "Deskshell/CallParams.h"
#include "platform/FileNames.h"

namespace {

bool InFolder(const std::string& path, const std::string& folder) {
    if (!platform::IsAbsolutePath(path) || folder.empty()) return false;
    // The folder comparison below is purely textual, so paths with dot segments are refused first.
    // With folder "/opt/ns", "/opt/ns/a.so" passes and "/opt/ns/sub/a.so" does not.
    if (path.find("/..") != std::string::npos || path.find("/./") != std::string::npos) return false;
    const std::string base = folder.back() == '/' ? folder : folder + "/";
    return platform::ExtractFilePath(path) == base && !platform::ExtractFileName(path).empty();
}

}  // namespace

std::string CallLibraryFunction(IAppContext* context, const std::string& path, const std::string& funName,
                                const std::string& folder) {
    if (!context || path.empty() || funName.empty() || !InFolder(path, folder)) return {};
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return {};
    auto fn = reinterpret_cast<TNamespaceLibraryFun>(dlsym(handle, funName.c_str()));
    if (!fn || !fn(context)) return {};
    return TCallParams(context).RetData();
}
