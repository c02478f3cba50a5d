// A page of a host program calls the host through the framework library on the real engine: the
// host's callback gets each call, and its answers come back to the page, synchronously and
// asynchronously. The page reports what it got through another call, which the host writes down.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "integration/host_window/HostWindowRun.h"
#include "unit/platform_services/WaitFor.h"

namespace {

// The texts cross the whole path twice: quotes, a backslash and text outside ASCII included.
constexpr const char* kPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>page-call</title></head><body><script>
function report(text) { external.CallFun('test.Report', text); }
try {
  report('sync ' + external.SyncCallFun('sys.Enc', 'hello'));
  external.CallFun('sys.Enc', '税 "w" \\', function (reply) { report('async ' + reply); });
} catch (e) {
  report('error ' + e.message);
}
</script></body></html>)";

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(PageCallGui, APagesCallsReachTheHostsCallbackAndTheRepliesReachThePage) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display (run under Xvfb)";
    hostwindow::TInstall install("page_call_host", kPage);
    install.Start({"-CORVANE_HEADLESS"});
    const std::string replies = install.Folder() + "replies.txt";
    WaitFor([&] { return Lines(replies).size() >= 2 || !install.Running(); }, 40000, 100);
    // A moment for anything that should not come.
    WaitFor([] { return false; }, 500);
    EXPECT_TRUE(install.Running()) << install.Log();
    EXPECT_EQ(Lines(replies), (std::vector<std::string>{"sync enc:hello", "async enc:税 \"w\" \\"})) << install.Log();
}

}  // namespace
