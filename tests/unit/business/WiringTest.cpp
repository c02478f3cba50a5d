// The context object builds its registry with the business classes, and lends them its AppID.
#include <gtest/gtest.h>

#include <fstream>

#include "Deskshell/HostFolder.h"
#include "Deskshell/MivoContext.h"
#include "Deskshell/ProcessBusinessHost.h"
#include "unit/framework_client/StandIn.h"
#include "unit/platform_services/TempDir.h"

namespace {

TEST(BusinessWiringTest, TheContextObjectRegistersTheBusinessClassesOnce) {
    StandInFramework framework;
    ASSERT_TRUE(framework.Loaded());
    TempDir folder;
    SetHostProgramFolderForTests(folder.path());
    // The file's AppID differs from the one set on the object below, so the check of AppID() shows
    // which of the two is lent out.
    std::ofstream(folder / "MainFest.cfg") << R"({"AppID":"demo"})";
    {
        TActionRegistry registry;
        TMivoContext context(0, registry);
        context.AppID = "demo-app";
        context.InitAllModules();
        // A second call must add nothing: the count of sys declarations below stays at 1.
        context.InitAllModules();
        for (const char* ns : {"app", "msg", "sys"}) EXPECT_NE(registry.FindActionReference(ns), nullptr) << ns;
        int declared = 0;
        for (const TActionClassDecl& decl : ActionClasses()) declared += decl.NameSpace == "sys";
        EXPECT_EQ(declared, 1);
        EXPECT_EQ(BusinessHost().AppID(), "demo-app");
    }
    // The inner block has ended and destroyed the context, which must take its id back.
    EXPECT_EQ(BusinessHost().AppID(), "") << "no context object, no id";
    SetHostProgramFolderForTests(std::nullopt);
}

}  // namespace
