/*
 * Checks how a process recognises that it belongs to the engine: by its last command-line
 * argument, or by the engine library already being loaded. The arguments are replaced for the
 * whole process, so both tests take the replacement away at the end. The library is loaded in a
 * peer process, which keeps it out of the test program.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "Hostcore/portico/EngineSubProcess.h"
#include "Hostcore/startup/EngineLibrary.h"
#include "platform/CommandLine.h"
#include "unit/startup/InstalledCopy.h"
#include "unit/windows/WindowTestSupport.h"

namespace {

TEST(EngineSubProcess, LastArgumentCarriesPrefetch) {
    struct Case {
        std::vector<std::string> args;
        bool sub;
    };
    // Only the last argument counts, the text matches without its slash, and case matters.
    const Case cases[] = {
        {{}, false},
        {{"--type=renderer", "/prefetch:1"}, true},
        {{"prefetch:"}, true},
        {{"/prefetch:1", "--type=renderer"}, false},
        {{"--type=renderer", "/Prefetch:1"}, false},
    };
    for (const Case& c : cases) {
        platform::SetProcessArgumentsForTests(c.args);
        EXPECT_EQ(IsEngineSubProcess(), c.sub) << ::testing::PrintToString(c.args);
    }
    platform::SetProcessArgumentsForTests(std::nullopt);
}

TEST(EngineSubProcess, WebProcessWithTheEngineLoadedByItsExtension) {
    // With no arguments, only the loaded library can turn the answer to true.
    platform::SetProcessArgumentsForTests(std::vector<std::string>{});
    EXPECT_FALSE(IsEngineSubProcess());
    const std::string engine = startuptest::BuiltFile("libcvengine.so");
    // The peer's exit code names the step that failed: 10 for loading, 11 for recognition, 12 for
    // the path.
    windows_test::Peer web = windows_test::StartPeer([&](const windows_test::Peer&) {
        // What the web-process extension does before it starts the framework.
        if (!dlopen(engine.c_str(), RTLD_NOW | RTLD_GLOBAL)) return 10;
        if (!IsEngineSubProcess()) return 11;
        // The module the browser process chose is the library, wherever this program lies.
        return FindCefLibrary("/nonexistent/") == engine ? 0 : 12;
    });
    EXPECT_EQ(web.Wait(), 0);
    platform::SetProcessArgumentsForTests(std::nullopt);
}

}  // namespace
