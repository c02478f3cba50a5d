#pragma once
// Process-wide window classes as outside libraries announce themselves with them: a module
// exports a TCvWindowClass record under the name kGlobalWindowClassSymbol, and the class stays
// registered while the module is loaded. Libraries put the address of their root table in the
// window-procedure field.
#include <string>

inline constexpr const char* kGlobalWindowClassSymbol = "CvGlobalWindowClass";

extern "C" {
struct TCvWindowClass {
    const char* lpszClassName;
    void* lpfnWndProc;
};
}

namespace platform {

// The record of the first loaded module that registers `className`; null when none does.
const TCvWindowClass* FindGlobalClass(const std::string& className);

// Loads the library `path` and finds the class `className` it announces. A file that is
// absent, does not load or announces nothing is reported on the debugger output as
// "[path]加载失败：..." and gives null (the library freed again); otherwise the library's handle,
// with *record set.
void* LoadAnnouncingLibrary(const std::string& path, const std::string& className, const TCvWindowClass** record);

// The base address of the module holding `address`, as a Windows module handle is.
void* ModuleHandleOf(const void* address);

}  // namespace platform
