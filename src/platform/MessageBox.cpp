/*
 * Passes message boxes to an installed sink, or prints them and picks a default answer.
 */
#include "platform/MessageBox.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {
std::mutex gLock;
MessageBoxSink gSink;

int DefaultAnswer(std::uint32_t flags) {
    // The low four bits hold the button set: MB_YESNO | MB_ICONQUESTION is 0x24, which gives 4 and
    // so IDYES.
    std::uint32_t buttons = flags & 0xF;
    return (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? IDYES : IDOK;
}
}  // namespace

void SetMessageBoxSink(MessageBoxSink sink) {
    std::lock_guard<std::mutex> g(gLock);
    gSink = std::move(sink);
}

int ShowMessageBox(const std::string& text, const std::string& caption, std::uint32_t flags) {
    MessageBoxSink sink;
    {
        // Copied so that the sink runs unlocked and may itself show a box.
        std::lock_guard<std::mutex> g(gLock);
        sink = gSink;
    }
    MessageBoxRequest req{text, caption, flags};
    if (sink) return sink(req);
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    return DefaultAnswer(flags);
}

}  // namespace platform
