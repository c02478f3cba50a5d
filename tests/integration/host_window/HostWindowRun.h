#pragma once
// An install of the framework in a temporary folder (the framework library, the engine module
// and its web-process extension, the host program, a manifest and its index page), and the host
// program started there.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "unit/platform_services/TempDir.h"

namespace hostwindow {

// The index page: one colour all over, below the window's head bar.
inline constexpr unsigned kPageRgb = 0x20A060;

class TInstall {
public:
    // The host program `host_window` on the one-colour page.
    TInstall();
    // Another host program of the build folder, on the given index page.
    TInstall(const std::string& program, const std::string& indexHtml);
    ~TInstall();
    const std::string& Folder() const { return folder_; }
    // Starts the host with the given extra environment ("NAME=value"; "-NAME" removes one).
    void Start(const std::vector<std::string>& env);
    // Whether today's log holds `text`.
    bool LogHas(const std::string& text) const;
    std::string Log() const;
    bool Running();
    // The host's browser window, found in the host's window session (0 when none).
    std::uint32_t Window() const;
    // Posts a message to a window of the host's session.
    bool PostToWindow(std::uint32_t window, std::uint32_t msg, std::uintptr_t wParam) const;
    void Stop();

private:
    TempDir dir_;
    std::string folder_;
    std::string program_;
    pid_t pid_ = -1;
    std::string session_;
    pid_t group_ = -1;  // the host and every process it started
};

}  // namespace hostwindow
