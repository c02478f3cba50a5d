#pragma once
// Window handles and the user's window table: create and destroy windows, their class, title,
// owner, parent and visibility, and the searches across all of the user's processes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "platform/WindowProc.h"

namespace platform {

struct WindowParams {
    std::string className;  // UTF-8; at most 255 bytes are kept
    std::string title;      // UTF-8; at most 1023 bytes are kept (cut on a character boundary)
    HWND owner = 0;         // a top-level window may be owned by another one
    HWND parent = 0;        // a child window is not top-level: no enumeration, no broadcast
    bool visible = false;
};

// Makes a window on the calling thread; that thread serves its messages (it must run a message
// loop or pump pending messages). `proc` is not owned and must outlive the window (destroy the
// window first). No WM_CREATE is sent. Answers the new handle; throws ECorvane when the table is
// full or unreachable.
HWND CreateWindow(const WindowParams& params, WindowProc* proc);
// The same with a function as the procedure; the layer keeps the function.
HWND CreateWindow(const WindowParams& params, WindowFunction proc);

// Sends WM_DESTROY to the procedure (on the window's thread), takes the window out of the table
// and forgets the procedure. Pending posted messages to it are dropped. False for a handle that
// is not a window of this process.
bool DestroyWindow(HWND hwnd);

// Puts another procedure on a window of this process and answers the former one (nullptr for no
// such window). The former one stays valid as long as the window lives, so that the new one can
// pass messages on to it.
WindowProc* SetWindowProcedure(HWND hwnd, WindowProc* proc);

// True for a live window of any of the user's processes (dead processes' windows do not count).
bool IsWindow(HWND hwnd);

bool SetWindowText(HWND hwnd, const std::string& title);
std::string GetWindowText(HWND hwnd);  // "" for no window
std::string GetClassName(HWND hwnd);

// Records visibility in the table (the ui layer shows the real window). Answers whether the
// window was visible before. SW_HIDE hides; every other command shows.
bool ShowWindow(HWND hwnd, int nCmdShow);
bool IsWindowVisible(HWND hwnd);

HWND GetWindowOwner(HWND hwnd);
bool SetWindowOwner(HWND hwnd, HWND owner);
HWND GetParent(HWND hwnd);

// The X window that shows a window (the ui layer records it when it shows one), so that another
// process can place its own windows inside it; 0 for none or no window.
bool SetWindowNativeId(HWND hwnd, std::uint32_t nativeWindow);
std::uint32_t GetWindowNativeId(HWND hwnd);
// Answers the former parent; 0 makes the window top-level.
HWND SetParent(HWND hwnd, HWND parent);

// The oldest top-level window whose class and title match (compared without regard to ASCII
// case; an empty text matches any). 0 when none.
HWND FindWindow(const std::string& className, const std::string& title);

// Calls `callback` for every top-level window of every one of the user's processes, oldest
// first, until it answers false. The table is not locked during the callbacks.
void EnumWindows(const std::function<bool(HWND)>& callback);

// Thread id of the window's thread (0 for no window); stores the owning process id in *pid.
std::uint32_t GetWindowThreadProcessId(HWND hwnd, std::uint32_t* pid);

// The calling thread's id as the window table records it.
std::uint32_t GetCurrentThreadId();

// The table and the sockets are per user; the environment variable CORVANE_WINDOW_SESSION, when
// set, names a separate session of that user (tests run each case in its own). A forked child
// starts with no windows and its own socket.

}  // namespace platform
