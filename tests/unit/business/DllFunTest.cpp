/*
 * Checks DllFun, which loads the library named by the window parameter path, calls the export
 * named by funName with the call's argument and returns its reply. Whatever goes wrong, the reply
 * is an empty string and not an error. The host's library folder decides which paths are accepted,
 * so the test runs the same library with two different folders.
 */
#include <gtest/gtest.h>

#include "Deskshell/AccountSvr.h"
#include "platform/FileNames.h"
#include "unit/business/BusinessTestHost.h"
#include "unit/library_clients/ClientFixtures.h"

using namespace businesstest;

namespace {

TEST(DllFunTest, OnlyExportsOfLibrariesInTheChosenFolderAnswer) {
    const std::string library = clienttest::FixtureFile("namespace_lib/libmylib.so");
    TempDir dir;
    const std::string garbage = dir / "libjunk.so";
    clienttest::WriteFile(garbage, "not a library");
    TTestHost host;
    // The folder ends with a separator, which the joined paths below rely on.
    host.Folder = platform::ExtractFilePath(library);
    TAccountSvr app(host, [] { return nullptr; });
    const std::string folder = host.Folder;
    // The path must name the file directly: a bare file name is refused, and so is the route
    // through "..", although it leads to the very library that answers in the first case.
    struct {
        std::map<std::string, std::string> window;
        std::string reply;
    } cases[] = {
        {{{"path", library}, {"funName", "Echo"}}, "echo:42"},
        {{{"path", library}, {"funName", "Refuse"}}, ""},
        {{{"path", library}, {"funName", "Missing"}}, ""},
        {{{"path", library}, {"funName", ""}}, ""},
        {{{"path", ""}, {"funName", "Echo"}}, ""},
        {{{"path", library}}, ""},
        {{{"path", "libmylib.so"}, {"funName", "Echo"}}, ""},
        {{{"path", folder + "../namespace_lib/libmylib.so"}, {"funName", "Echo"}}, ""},
        {{{"path", folder + "libabsent.so"}, {"funName", "Echo"}}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app.DllFun(Call({"42"}, c.window).get()), c.reply) << testing::PrintToString(c.window);

    // A library outside the chosen folder does not load; a file there that is no library answers empty.
    host.Folder = dir.path();
    EXPECT_EQ(app.DllFun(Call({"42"}, {{"path", garbage}, {"funName", "Echo"}}).get()), "");
    // This library answered echo:42 above, so the folder counts for each call, even after an
    // earlier success.
    EXPECT_EQ(app.DllFun(Call({"42"}, {{"path", library}, {"funName", "Echo"}}).get()), "");
}

}  // namespace
