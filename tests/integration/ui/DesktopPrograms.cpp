/*
 * Starts and ends the child programs of the display tests and reads single pixels from the root
 * window. TProgram and RunServing both launch through Spawn: the first holds its child until Stop,
 * the second pumps messages until the child ends or the time is up. The window manager and xdotool
 * helpers are built on these two.
 */
#include "integration/ui/DesktopPrograms.h"

// The test support first: X11's macros (None) clash with the test framework.
#include "unit/windows/WindowTestSupport.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstring>

extern char** environ;

namespace desktop_test {

namespace {

pid_t Spawn(const std::vector<std::string>& argv, const std::string& output = "") {
    std::vector<char*> args;
    // The pointers lead into argv's own strings, which outlive the spawn call.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is redirected, and a file left from an earlier start is emptied.
    if (!output.empty()) posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

}  // namespace

bool TProgram::Start(const std::vector<std::string>& argv, const std::string& output) {
    // Ends a program still held, whose pid would otherwise be overwritten and lost.
    Stop();
    pid_ = Spawn(argv, output);
    return pid_ > 0;
}

void TProgram::Stop() {
    pid_t pid = pid_;
    // Cleared first, so a second Stop, such as the destructor's, finds nothing to do.
    pid_ = -1;
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // 200 rounds of 10 ms give the program about two seconds to end by itself before it is killed.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

bool TProgram::Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

bool StartWindowManager(TProgram& wm) {
    if (!wm.Start({"openbox", "--sm-disable"})) return false;
    GdkScreen* screen = gdk_screen_get_default();
    bool up = windows_test::PumpUntil(
        [&] {
            // GDK answers "unknown" while no window manager has announced itself, so the name is
            // asked for anew each round.
            const char* name = gdk_x11_screen_get_window_manager_name(GDK_X11_SCREEN(screen));
            return wm.Running() && name && std::strcmp(name, "unknown") != 0;
        },
        10000);
    // It names itself a moment before it manages new windows.
    windows_test::PumpUntil([] { return false; }, 300);
    return up && wm.Running();
}

int RunServing(const std::vector<std::string>& argv, int timeoutMs) {
    pid_t pid = Spawn(argv);
    if (pid <= 0) return -1;
    int status = 0;
    // The successful waitpid also reaps the child and fills in status.
    bool ended = windows_test::PumpUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    // A program ended by a signal has no exit code and gives -1 too.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int XdoTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunServing(argv);
}

std::uint32_t ScreenPixel(int x, int y) {
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
    if (!pb) return 0xFFFFFFFFu;
    const guchar* p = gdk_pixbuf_read_pixels(pb);
    // The bytes come as red, green, blue: FF 00 00 becomes 0xFF0000.
    std::uint32_t v = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    g_object_unref(pb);
    return v;
}

}  // namespace desktop_test
