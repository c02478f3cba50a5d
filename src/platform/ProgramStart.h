#pragma once
// Starting programs as the Windows shell's "open" did: an argument vector, never a shell, and
// nothing waits for the program (it is reaped in the background).
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct StartRequest {
    std::string program;             // a path, or a bare name looked up in PATH
    std::vector<std::string> args;   // without the program itself
    std::string workDir;             // "" keeps the caller's
    bool shown = true;               // false: the program gets CORVANE_START_HIDDEN=1, the ui layer's hint
};

// The new process's pid; throws ECorvane naming the program and the reason.
std::uint32_t StartProgram(const StartRequest& request);

// The shell's "open" of a target: a program file, or a bare name found in PATH, starts with the
// request's arguments; any other existing file or folder, and a URL, goes to the desktop's handler
// (a document takes no arguments). Throws ECorvane as the two roads do, and for a path that
// does not exist.
std::uint32_t ShellOpen(const StartRequest& request);

// Opens a document or URL with the desktop's handler (xdg-open). Throws ECorvane when there is
// no handler or the target could be taken for an option.
std::uint32_t OpenDocument(const std::string& target);

}  // namespace platform
