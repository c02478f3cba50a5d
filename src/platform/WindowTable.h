#pragma once
// The user's window table (internal to the window layer): every window of every process of the
// user with its handle, process, thread, class, title, owner, parent and visibility, and the
// names of registered window messages. A dead process's windows are dropped when met.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace platform::detail {

struct WindowFacts {
    HWND handle = 0;
    std::uint32_t pid = 0;
    std::uint32_t tid = 0;
    HWND owner = 0;
    HWND parent = 0;
    bool visible = false;
    std::uint32_t nativeWindow = 0;  // the X window that shows it, 0 for none
    std::string className;
    std::string title;
};

constexpr std::size_t kMaxWindows = 1024;
constexpr std::size_t kClassBytes = 256;
constexpr std::size_t kTitleBytes = 1024;
constexpr std::size_t kMaxRegisteredMessages = 4096;
constexpr std::size_t kMessageNameBytes = 256;

class WindowTable {
public:
    // Throws ECorvane when full.
    HWND Add(const WindowFacts& facts);
    void Remove(HWND hwnd);
    // Removes every window of the given process (the own one on shut-down or after a fork).
    void RemoveProcess(std::uint32_t pid);

    // Facts of a live window; nothing for no window or a dead process's window.
    std::optional<WindowFacts> Get(HWND hwnd);
    // Only the owning process id, without the liveness test (for routing a message).
    std::uint32_t OwnerPid(HWND hwnd);

    bool SetTitle(HWND hwnd, const std::string& title);
    std::optional<bool> SetVisible(HWND hwnd, bool visible);  // the former visibility
    bool SetOwner(HWND hwnd, HWND owner);
    std::optional<HWND> SetParent(HWND hwnd, HWND parent);  // the former parent
    bool SetNativeWindow(HWND hwnd, std::uint32_t nativeWindow);

    // Live top-level windows (no parent), oldest first.
    std::vector<WindowFacts> TopLevel();

    UINT RegisterMessage(const std::string& name);

    static std::string BlockName();
};

WindowTable& GetWindowTable();

}  // namespace platform::detail
