#pragma once
// Programs of a desktop that the display tests start themselves: a window manager, a
// compositing manager, a notification service, and xdotool for input. Each ends with its object.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace desktop_test {

class TProgram {
public:
    TProgram() = default;
    explicit TProgram(const std::vector<std::string>& argv) { Start(argv); }
    ~TProgram() { Stop(); }
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;
    // False when it cannot be started. Its output goes to `output` when that names a file.
    bool Start(const std::vector<std::string>& argv, const std::string& output = "");
    void Stop();
    bool Running() const;

private:
    pid_t pid_ = -1;
};

// Starts openbox and waits until it manages the screen; false when it does not come up.
bool StartWindowManager(TProgram& wm);

// Runs a program to its end while the calling thread keeps serving its messages (so that the
// windows under test answer what the program does); its exit code, -1 when it did not end in time.
int RunServing(const std::vector<std::string>& argv, int timeoutMs = 10000);

// xdotool with the given arguments, served as RunServing does.
int XdoTool(const std::vector<std::string>& args);

// A pixel of the real screen as 0xRRGGBB (0xFFFFFFFF when it cannot be read).
std::uint32_t ScreenPixel(int x, int y);

}  // namespace desktop_test
