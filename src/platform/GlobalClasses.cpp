/*
 * Finds class records by asking the loaded modules for one exported symbol, and loads libraries
 * that are expected to provide such a record. Loading comes before the search, because the search
 * covers just what is already in the process.
 */
#include "platform/GlobalClasses.h"

#include <dlfcn.h>
#include <link.h>

#include <vector>

#include "platform/DebugOutput.h"
#include "platform/FileNames.h"

namespace platform {

namespace {

// Returning 0 keeps the walk going; another value would end it.
int CollectModule(dl_phdr_info* info, size_t, void* data) {
    static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name ? info->dlpi_name : "");
    return 0;
}

}  // namespace

const TCvWindowClass* FindGlobalClass(const std::string& className) {
    std::vector<std::string> modules;
    dl_iterate_phdr(CollectModule, &modules);
    for (const std::string& name : modules) {
        // The main program is listed with an empty name and is opened with null. RTLD_NOLOAD keeps
        // the search from loading anything.
        void* h = dlopen(name.empty() ? nullptr : name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!h) continue;
        const auto* record = static_cast<const TCvWindowClass*>(dlsym(h, kGlobalWindowClassSymbol));
        // The module stays loaded by whoever loaded it; this only drops the reference just taken.
        dlclose(h);
        if (record && record->lpszClassName && className == record->lpszClassName) return record;
    }
    return nullptr;
}

void* LoadAnnouncingLibrary(const std::string& path, const std::string& className, const TCvWindowClass** record) {
    if (!FileExists(path)) {
        OutputDebugString("[" + path + "]加载失败：[" + path + "]不存在！");
        return nullptr;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Read once into a variable, since dlerror clears its message when called.
        const char* error = dlerror();
        OutputDebugString("[" + path + "]加载失败：" + (error ? error : ""));
        return nullptr;
    }
    // The search spans the whole process, so a module loaded earlier with the same class name can
    // supply the record.
    const TCvWindowClass* found = FindGlobalClass(className);
    if (!found) {
        OutputDebugString("[" + path + "]加载失败：未找到全局注册信息！");
        dlclose(handle);
        return nullptr;
    }
    *record = found;
    return handle;
}

void* ModuleHandleOf(const void* address) {
    Dl_info info{};
    return dladdr(address, &info) ? info.dli_fbase : nullptr;
}

}  // namespace platform
