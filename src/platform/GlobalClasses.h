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

// The base address of the module holding `address`, as a Windows module handle is.
void* ModuleHandleOf(const void* address);

}  // namespace platform
