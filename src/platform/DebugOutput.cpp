#include "platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

std::mutex gLock;
std::function<void(const std::string&)> gSink;

}  // namespace

void OutputDebugString(std::string_view text) {
    std::lock_guard<std::mutex> guard(gLock);
    if (gSink) {
        gSink(std::string(text));
        return;
    }
    // As on the system it comes from, the output is seen only by someone listening for it.
    static const bool listening = [] {
        const char* v = std::getenv("CORVANE_DEBUG_OUTPUT");
        return v && *v && std::string_view(v) != "0";
    }();
    if (listening) std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

void SetDebugOutputSinkForTests(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> guard(gLock);
    gSink = std::move(sink);
}

}  // namespace platform
